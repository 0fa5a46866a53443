/*
 * Changes a loaded patch by undoable steps. A request is first checked by name, and a refusal
 * returns its sentence before the patch is touched; otherwise the writes are gathered in a
 * PATCH_CHANGE, wrapped in a step and handed to push(), which toggles the step on and stacks it in
 * done. undo() and redo() toggle the top step of one stack and move it to the other. Rewiring goes
 * through the slot, while knob values are stored straight into their fields. Steps keep references
 * into the patch, so they are of no use once its modules are gone.
 */
#include "patchfile/patch_edit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/patch_change.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/patch_text.h"
#include "patchfile/zsy_links.h"
#include "patchfile/zsy_objects.h"

namespace {

// Every module list of a patch, as a member.
template <class F>
void visit_lists(F f)
{
    // The lists hold different pointer types, so f has to be generic and reach each one as
    // patch.*list. A list left out here would be missed by naming, adding and removing alike.
    f(&GENERATOR::sound_inputs);
    f(&GENERATOR::keyboards);
    f(&GENERATOR::sequencers);
    f(&GENERATOR::vcos);
    f(&GENERATOR::mixers);
    f(&GENERATOR::samplers);
    f(&GENERATOR::vcas);
    f(&GENERATOR::filters);
    f(&GENERATOR::formant_filters);
    f(&GENERATOR::constantes);
    f(&GENERATOR::generators);
    f(&GENERATOR::variables);
    f(&GENERATOR::valeurs);
    f(&GENERATOR::operations);
    f(&GENERATOR::delays);
    f(&GENERATOR::phasers);
    f(&GENERATOR::sound_outputs);
}

// Looks through the lists of all kinds, so a name taken by one kind is taken for the others too.
bool has_module(const GENERATOR& g, const std::string& name)
{
    bool found = false;
    visit_lists([&](auto list) {
        for (const auto* m : g.*list)
            found = found || name == m->name;
    });
    return found;
}

// A rewiring, and the module it adds or removes: the step owns that module while the patch does not.
class REWIRE : public PATCH_STEP {
public:
    REWIRE(std::unique_ptr<PATCH_CHANGE> change, OUTPUT* module = nullptr, bool adds = false)
        : change(std::move(change)), module(module), adds(adds)
    {
    }
    // An added module belongs to the patch while the change is applied, a removed one while it is
    // not. The step therefore deletes an added module only if it was undone, and a removed one
    // only if the removal stands.
    ~REWIRE() override
    {
        if (module && change->applied() != adds)
            delete module;
    }
    void toggle(GENERATOR& patch, PLAN_SLOT& slot) override { slot.change(patch, *change); }

private:
    std::unique_ptr<PATCH_CHANGE> change;
    OUTPUT* module;
    bool adds;
};

// Steps of one gesture: undone last first, made again first first.
class JOINED : public PATCH_STEP {
public:
    explicit JOINED(std::vector<std::unique_ptr<PATCH_STEP>> steps) : steps(std::move(steps)) {}
    void toggle(GENERATOR& patch, PLAN_SLOT& slot) override
    {
        // A later step may have recorded what an earlier one left, so undoing runs backwards:
        // after unplugging A and plugging B, B is unplugged first and A then comes back.
        if (made)
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                (*step)->toggle(patch, slot);
        else
            for (auto& step : steps)
                step->toggle(patch, slot);
        made = !made;
    }

private:
    std::vector<std::unique_ptr<PATCH_STEP>> steps;
    bool made = true;  // joined once made
};

// A knob's field, stored as the panels store it: no rewiring.
template <class T>
class SET_FIELD : public PATCH_STEP {
public:
    // Records the old value only; the new one reaches the field at the first toggle, which push()
    // makes.
    SET_FIELD(T& field, T value) : field(field), before(load_shared(field)), after(value) {}
    void toggle(GENERATOR&, PLAN_SLOT&) override
    {
        applied = !applied;
        store_shared(field, applied ? after : before);
    }

    T& field;
    // Fixed for the whole drag while `after` follows it: a knob moved from 0.2 through 0.5 to 0.7
    // goes back to 0.2 in one undo and to 0.7 in one redo.
    const T before;
    T after;
    bool applied = false;
};

// The word a port reads now, or null.
const void* source_now(const PORT_REF& port)
{
    // The first of value, held and gate that is set decides the port's kind; with none of them,
    // sync must be set. A held port without an INPUT record counts as unplugged.
    if (port.value)
        return *port.value;
    if (port.held)
        return *port.held ? (*port.held)->source : nullptr;
    if (port.gate)
        return *port.gate;
    return *port.sync;
}

// The change that makes the port read `word` (null unplugs it).
void rewire(PATCH_CHANGE& change, const PORT_REF& port, void* word)
{
    // Only queues writes in the change; the patch stays as it is until the step is toggled. The
    // casts check nothing, so the word must already be of the type the port reads.
    if (port.value) {
        change.write(*port.value, static_cast<const float*>(word));
    } else if (port.held) {
        // This port has no INPUT record yet, so one is installed by the same change. Its address
        // is taken first, because the record itself is moved away.
        if (!*port.held) {
            auto record = std::make_unique<INPUT>();
            INPUT* installed = record.get();
            change.install(*port.held, std::move(record));
            change.write(installed->source, static_cast<const float*>(word));
        } else {
            change.write((*port.held)->source, static_cast<const float*>(word));
        }
    } else if (port.gate) {
        change.write(*port.gate, static_cast<int*>(word));
    } else {
        change.write(*port.sync, static_cast<const int*>(word));
    }
}

// Two kinds are named by another word than their own: a module of kind "KEY" becomes "KEYBOARD_1".
// Other kinds keep theirs.
std::string kind_name(const std::string& kind)
{
    if (kind == "SOUND_OUT")
        return "SOUND_OUTPUT";
    if (kind == "KEY")
        return "KEYBOARD";
    return kind;
}

// "CHANNEL_07" as 7, or -1.
int channel_number(const std::string& port)
{
    // "CHANNEL_7" and "CHANNEL_07" both give 7; "CHANNEL_", "CHANNEL_x" and "CHANNEL_123" give -1.
    // Refusing empty, non-digit and longer endings also keeps std::stoi from throwing.
    const std::string prefix = "CHANNEL_";
    if (port.compare(0, prefix.size(), prefix) != 0 || port.size() == prefix.size())
        return -1;
    const std::string digits = port.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 2)
        return -1;
    return std::stoi(digits);
}

// The mixer's channels that `drops` leaves, moved up in order with their volumes and mutes: a file
// numbers a mixer's channels by the order of their links.
template <class DROPS>
void keep_channels(PATCH_CHANGE& change, MIXER& m, DROPS drops)
{
    // With four channels and channel 1 dropped, kept is {0, 2, 3}: slot 1 takes over 2, slot 2
    // takes over 3, and the count becomes 3. Slot 3 keeps its old contents beyond the count.
    std::vector<int> kept;
    for (int i = 0; i < m.channel_count; i++)
        if (!drops(i))
            kept.push_back(i);
    if (static_cast<int>(kept.size()) == m.channel_count)
        return;
    for (size_t k = 0; k < kept.size(); k++) {
        change.write(m.channel[k].source, m.channel[kept[k]].source);
        change.write(m.volume[k], m.volume[kept[k]]);
        change.write(m.mute[k], m.mute[kept[k]]);
    }
    change.write(m.channel_count, static_cast<int>(kept.size()));
}

// Null when no mixer has the name, which is how disconnect() tells a mixer from the other targets.
MIXER* mixer_named(GENERATOR& g, const std::string& name)
{
    for (MIXER* m : g.mixers)
        if (name == m->name)
            return m;
    return nullptr;
}

} // namespace

// Takes the lowest free number, so gaps are filled: beside VCO_1 and VCO_3 the next is VCO_2.
std::string fresh_name(const GENERATOR& patch, const std::string& kind)
{
    for (int n = 1;; n++) {
        const std::string name = kind_name(kind) + "_" + std::to_string(n);
        if (!has_module(patch, name))
            return name;
    }
}

PATCH_EDIT::PATCH_EDIT(GENERATOR& patch, PLAN_SLOT& slot) : patch(patch), slot(slot) {}

PATCH_EDIT::~PATCH_EDIT() = default;

// A new step ends the chance to redo the undone ones. Destroying them also frees the modules of
// undone additions, which no patch holds.
void PATCH_EDIT::push(std::unique_ptr<PATCH_STEP> step)
{
    step->toggle(patch, slot);
    done.push_back(std::move(step));
    undone.clear();
}

std::string PATCH_EDIT::connect(const std::string& target, const std::string& port, const std::string& source)
{
    const BINDING b = find_binding(patch, target.c_str(), port.c_str(), source.c_str());
    if (!b.refusal.empty())
        return b.refusal;
    // Already connected this way: success without a step, so that an undo never seems to do
    // nothing. A caller can't take "" to mean that made() has grown.
    if (source_now(b.port) == b.word)
        return "";
    auto change = std::make_unique<PATCH_CHANGE>();
    rewire(*change, b.port, b.word);
    push(std::make_unique<REWIRE>(std::move(change)));
    return "";
}

std::string PATCH_EDIT::disconnect(const std::string& target, const std::string& port)
{
    auto change = std::make_unique<PATCH_CHANGE>();
    // Mixer channels are unplugged by closing the gap, other ports by writing null into them.
    if (MIXER* mixer = mixer_named(patch, target)) {
        const int channel = channel_number(port);
        if (channel < 0 || channel >= mixer->channel_count)
            return target + " has no channel " + port + ".";
        keep_channels(*change, *mixer, [channel](int i) { return i == channel; });
    } else {
        // The null source asks for the port alone, with no word to plug in.
        const BINDING b = find_binding(patch, target.c_str(), port.c_str(), nullptr);
        if (!b.refusal.empty())
            return b.refusal;
        if (!source_now(b.port))
            return port + " of " + target + " is not connected.";
        rewire(*change, b.port, nullptr);
    }
    push(std::make_unique<REWIRE>(std::move(change)));
    return "";
}

std::string PATCH_EDIT::add_channel(const std::string& mixer, const std::string& source)
{
    std::string refusal;
    const std::vector<OUTPUT*> outs = channel_sources(patch, mixer.c_str(), source.c_str(), refusal);
    if (outs.empty())
        return refusal;
    // Relies on channel_sources having refused a name that is no mixer, as the pointer is not
    // checked here.
    MIXER& m = *mixer_named(patch, mixer);
    auto change = std::make_unique<PATCH_CHANGE>();
    // Counted aside and written with the sources in one change: two outputs added to three
    // channels go into slots 3 and 4, and the count becomes 5. The volumes and mutes of those
    // slots are left as they stand.
    int count = m.channel_count;
    for (OUTPUT* out : outs)
        change->write(m.channel[count++].source, static_cast<const float*>(&out->value));
    change->write(m.channel_count, count);
    push(std::make_unique<REWIRE>(std::move(change)));
    return "";
}

std::string PATCH_EDIT::add_module(const std::string& kind, std::string& name, const std::string& fields)
{
    const std::vector<std::string> kinds = module_kinds();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return "There is no kind of module named " + kind + ".";
    name = fresh_name(patch, kind);
    // Read into a patch of its own, so that the playing one gains it only when the change is applied;
    // a field that names no key leaves the kind's defaults.
    GENERATOR scratch(nullptr, *patch.seed_clock);
    read_object_line(scratch, name + ";" + fields, Where{"(new module)", 0});
    auto change = std::make_unique<PATCH_CHANGE>();
    OUTPUT* added = nullptr;
    visit_lists([&](auto list) {
        auto& made = scratch.*list;
        if (made.empty())
            return;
        auto* module = made.front();
        // scratch must let go of the module before it is destroyed, because the patch and the step
        // own it from here on.
        made.clear();
        added = module;
        // The list is grown as a copy and replaced whole by the change, so the live one is not
        // altered here.
        auto grown = patch.*list;
        add_front(grown, module);
        change->replace(patch.*list, std::move(grown));
    });
    if (!added)
        return "A module of kind " + kind + " cannot be made.";
    push(std::make_unique<REWIRE>(std::move(change), added, true));
    return "";
}

// Gathers the shortened list and the unplugging of all readers in one change, so one undo restores
// both. The module's own inputs stay wired, unless it reads itself, and so come back with it.
std::string PATCH_EDIT::remove_module(const std::string& name)
{
    auto change = std::make_unique<PATCH_CHANGE>();
    OUTPUT* removed = nullptr;
    visit_lists([&](auto list) {
        auto& live = patch.*list;
        for (auto* module : live)
            if (name == module->name && !removed) {
                removed = module;
                auto shrunk = live;
                shrunk.erase(std::find(shrunk.begin(), shrunk.end(), module));
                change->replace(live, std::move(shrunk));
            }
    });
    if (!removed)
        return "There is no module named " + name + ".";
    // Its words: what the ports of the others may read.
    const auto* gate = dynamic_cast<OUTPUT_GATE*>(removed);
    const auto* sync = dynamic_cast<OUTPUT_SYNC*>(removed);
    // A module without a gate or sync output leaves a null here, so reads_removed has to rule out
    // null first, or unplugged ports would match.
    const void* words[] = {&removed->value, gate ? &gate->gate : nullptr, sync ? &sync->pulse : nullptr};
    const auto reads_removed = [&words](const void* word) {
        return word && std::find(std::begin(words), std::end(words), word) != std::end(words);
    };
    for_each_port(patch, [&](const char*, const char*, PortSignal, const PORT_REF& port) {
        if (reads_removed(source_now(port)))
            rewire(*change, port, nullptr);
    });
    // Channels go by the source they read, so a mixer fed twice by the module loses both channels
    // at once.
    for (MIXER* mixer : patch.mixers)
        keep_channels(*change, *mixer, [&](int i) { return reads_removed(mixer->channel[i].source); });
    push(std::make_unique<REWIRE>(std::move(change), removed, false));
    return "";
}

// A continued drag changes the last step in place instead of adding one. That step must have set a
// field of the same type at the same address; otherwise a new step is pushed.
template <class T>
void PATCH_EDIT::set(T& field, T value, bool continues)
{
    if (continues && !done.empty())
        if (auto* last = dynamic_cast<SET_FIELD<T>*>(done.back().get()); last && &last->field == &field) {
            last->after = value;
            store_shared(field, value);
            return;
        }
    push(std::make_unique<SET_FIELD<T>>(field, value));
}

void PATCH_EDIT::set_field(float& field, float value, bool continues) { set(field, value, continues); }
void PATCH_EDIT::set_field(int& field, int value, bool continues) { set(field, value, continues); }

namespace {

// Toggles the last step of one stack and moves it onto the other.
bool move_last(GENERATOR& patch, PLAN_SLOT& slot, std::vector<std::unique_ptr<PATCH_STEP>>& from,
               std::vector<std::unique_ptr<PATCH_STEP>>& to)
{
    // An empty stack gives false and changes nothing, so undo() and redo() can be called at any
    // time.
    if (from.empty())
        return false;
    from.back()->toggle(patch, slot);
    to.push_back(std::move(from.back()));
    from.pop_back();
    return true;
}

} // namespace

// With made_before 3 and five steps done, the last two become one and done holds four. Fewer than
// two new steps are left as they are, since there is nothing to join.
void PATCH_EDIT::join_since(std::size_t made_before)
{
    if (done.size() < made_before + 2)
        return;
    std::vector<std::unique_ptr<PATCH_STEP>> steps(std::make_move_iterator(done.begin() + made_before),
                                                   std::make_move_iterator(done.end()));
    // Cuts off the pointers that the moves left empty.
    done.resize(made_before);
    // Added directly and not through push(), which would toggle the steps and so undo what is
    // already made.
    done.push_back(std::make_unique<JOINED>(std::move(steps)));
}

bool PATCH_EDIT::undo() { return move_last(patch, slot, done, undone); }
bool PATCH_EDIT::redo() { return move_last(patch, slot, undone, done); }

// Destroys the steps without toggling them, so the patch is not written to; modules that steps
// still own are deleted with them.
void PATCH_EDIT::forget()
{
    done.clear();
    undone.clear();
}
