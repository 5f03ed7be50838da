/*
 * Replaces invalid UTF-8 through GLib, skipping GLib when every byte is nonzero ASCII, and tests
 * whether a byte offset starts a character, so a cut there splits none.
 */
#include "support/utf8_text.h"

#include <glib.h>

namespace kes {

void MakeValidUtf8(std::string& s) {
    // Most texts are plain ASCII: no call into GLib for them.
    bool ascii = true;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\0') {
            ascii = false;
            break;
        }
    if (ascii || g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return;
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    s = valid;
    g_free(valid);
}

std::string ValidUtf8(std::string_view s) {
    std::string t(s);
    MakeValidUtf8(t);
    return t;
}

bool IsUtf8CharStart(std::string_view s, std::size_t n) {
    // A byte of the form 10xxxxxx continues a character; e.g. 0xA9 masks to 0x80, so a cut before
    // it is refused, while 0xC3 masks to 0xC0 and is allowed.
    return n >= s.size() || (static_cast<unsigned char>(s[n]) & 0xC0) != 0x80;
}

}  // namespace kes
