#pragma once
// The GTK face of the twelve-bar percentage chart: paints the plan of a TPaintBoxG model.
#include "support/bar_chart.h"
#include "support/widgets/cairo_widget.h"

namespace kes {

class TPaintBoxGWidget : public TCairoWidget {
public:
    explicit TPaintBoxGWidget(TPaintBoxG& model);
    ~TPaintBoxGWidget() override;
    TPaintBoxG& Model() { return model_; }

protected:
    void Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area) override;
    void on_size_allocate(Gtk::Allocation& a) override;

private:
    TPaintBoxG& model_;
};

}  // namespace kes
