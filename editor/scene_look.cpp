/*
 * Walks the panels in list order and folds what each one shows into one number, returned in the
 * same order. A panel's own fields go in first, then those of the widgets in its current list, so
 * the order of the add calls is part of the result. A field that is not added here can change
 * without changing the number.
 */
#include "editor/scene_look.h"

#include <cstring>

#include "gfx/zeb_widgets.h"

namespace {

// FNV-1a, 64 bits.
class Hash {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; i++) {
            value_ ^= b[i];
            value_ *= 0x100000001b3ULL;
        }
    }
    template <class T>
    void add(const T& v)
    {
        bytes(&v, sizeof v);
    }
    // The closing zero goes in too, so that "AB" then "C" differs from "A" then "BC".
    void text(const char* s) { bytes(s, std::strlen(s) + 1); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

void add_widget(Hash& hash, const SPRITE& s)
{
    hash.text(s.sprite_NAME);
    hash.add(s.x);
    hash.add(s.y);
    hash.add(s.w);
    hash.add(s.h);
    hash.add(s.zoom);
    hash.add(s.angle);
    hash.add(s.alpha);
    hash.add(s.touched);
    if (const auto* label = dynamic_cast<const LABEL*>(&s)) {
        hash.text(label->caption);
        hash.add(label->colour);
    }
}

} // namespace

std::vector<std::uint64_t> panel_looks(const PanelList& panels)
{
    std::vector<std::uint64_t> looks;
    for (const OBJET* p : panels) {
        Hash hash;
        hash.add(p->x);
        hash.add(p->y);
        hash.add(p->w);
        hash.add(p->h);
        hash.add(p->view_mode);
        hash.add(p->current);
        for (const auto& child : *p->current)
            add_widget(hash, *child);
        looks.push_back(hash.value());
    }
    return looks;
}
