#pragma once
// The critical path below a routine: a narrow column of procedure boxes beside the call graph,
// following always the first callee. Clicking a box shows that routine in the call graph.
//
// The call-graph window fills it with KritischenPfadAnzeigen(record, x, y) after SetTables.
#include <gtkmm/builder.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdint>
#include <memory>

#include "support/widgets/ext_shape.h"
#include "viewer/core/critical_path.h"

namespace kes {

class TCritForm : public Gtk::Window {
public:
    TCritForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TCritForm() override;
    static TCritForm* Create();

    void SetTables(const TMessTables* tables) { tables_ = tables; }
    // The path from record r, the window's corner asked at (x, y) before the vertical
    // adjustment. Record 0 changes nothing; a routine without callees hides the window.
    void KritischenPfadAnzeigen(std::int32_t r, std::int32_t x, std::int32_t y);
    // Mouse released over a path box (any button): the call graph shows its routine.
    void NeueDatenAnzeigen(TExtShape& box);

    TExtShape& PathBox(std::int32_t row) { return *pathBoxes_[static_cast<std::size_t>(row)]; }
    Gtk::Label* etcLab = nullptr;
    std::int32_t InitialHeight = kPathDesignHeight;
    const TCriticalPath& LastPath() const { return last_; }

private:
    const TMessTables* tables_ = nullptr;
    Gtk::Fixed* panel_ = nullptr;
    std::array<std::unique_ptr<TExtShape>, kPathBoxes> pathBoxes_;
    TCriticalPath last_;
};

extern TCritForm* CritForm;

}  // namespace kes
