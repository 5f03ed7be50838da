/*
 * Keeps the lines of a list box in a one-column list store and shows them through the tree view
 * that Attach binds to it. Add, Clear, Count and Lines all work on the store, so Attach must run
 * first, even when it is given no view, because that is where the store is made.
 */
#include "support/windows/list_box.h"

namespace kes {

void TListBoxLines::Attach(Gtk::TreeView* view, bool multiSelect) {
    view_ = view;
    store_ = Gtk::ListStore::create(cols_);
    if (!view_) return;
    view_->set_model(store_);
    view_->set_headers_visible(false);
    view_->append_column("", cols_.text);
    view_->get_selection()->set_mode(multiSelect ? Gtk::SELECTION_MULTIPLE : Gtk::SELECTION_SINGLE);
}

void TListBoxLines::Add(const std::string& line) {
    // Lines are shown as UTF-8; bytes that are not valid become "?" rather than break the view.
    Glib::ustring text(line);
    if (!text.validate()) {
        std::string fixed = line;
        const char* end = nullptr;
        // g_utf8_validate puts in end the first byte that is not valid; each pass turns that byte
        // into '?' and checks again from the start, so each bad byte costs one more pass.
        while (!g_utf8_validate(fixed.c_str(), static_cast<gssize>(fixed.size()), &end))
            fixed[static_cast<std::size_t>(end - fixed.c_str())] = '?';
        text = fixed;
    }
    Gtk::TreeModel::Row row = *store_->append();
    row[cols_.text] = text;
}

void TListBoxLines::Clear() { store_->clear(); }

int TListBoxLines::Count() const { return static_cast<int>(store_->children().size()); }

std::vector<std::string> TListBoxLines::Lines() const {
    std::vector<std::string> v;
    // Lines come back as raw UTF-8 bytes, so a line that had bad bytes comes back with its '?'
    // replacements, not as it was added.
    for (const Gtk::TreeModel::Row& r : store_->children()) v.push_back(Glib::ustring(r[cols_.text]).raw());
    return v;
}

}  // namespace kes
