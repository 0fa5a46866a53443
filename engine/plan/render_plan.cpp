#include "engine/plan/render_plan.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/patch_change.h"
#include "engine/pcf.h"
#include "engine/plan/formant_kernels.h"
#include "engine/plan/frame_group.h"
#include "engine/plan/pcf_kernels.h"
#include "engine/plan/vco_kernels.h"
#include "engine/plan/vco_loops.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "engine/vca.h"
#include "engine/vco.h"

PLAN_SLOT playing_plan;

namespace {

using KERNEL = std::function<std::unique_ptr<BLOCK_STAGE>(const BLOCK_READS&, const BLOCK_OUT&)>;
// Adds a module to a stage that is a bank of its kind, and says whether it was.
using JOIN = std::function<bool(BLOCK_STAGE&, const BLOCK_READS&, float*)>;

// What the plan needs to know of a module to place it.
struct NODE {
    OUTPUT* module = nullptr;
    void (*step)(OUTPUT*) = nullptr;
    int* gate = nullptr;
    int* pulse = nullptr;
    std::vector<const float*> value_reads;
    std::vector<const int*> int_reads;
    // A sample player closes its driver's gate at the end of a one-shot.
    int* written_gate = nullptr;
    // A sample player's gate: it reads it in the players' turn, between the driver and the
    // players after it, which may close it.
    const int* played_gate = nullptr;
    // Joins it to the players that close a gate, for a driver or a player.
    std::function<void(GATED_PLAYERS&, const BLOCK_READS&, const BLOCK_OUT&)> gated;
    bool draws = false;
    // The oscillators it is or holds, and the sample player it is when it loops: the plan
    // holds while their waves draw and their modes close gates as they did when it was built.
    std::vector<const VCO*> oscillators;
    const SAMPLER* looping = nullptr;
    VCO* oscillator = nullptr;
    MIXER* mixer = nullptr;
    PHASER* phaser = nullptr;
    // A sub-patch with no sound input, which a frame group steps module by module.
    GENERATOR* sub_patch = nullptr;
    // Null for a kind stepped frame by frame only.
    KERNEL kernel;
    // Null for a kind whose kernel runs one module.
    JOIN join;
    // A bank of its kind runs four as fast as one: it waits as late as its readers let it, to
    // meet others of its kind.
    bool waits = false;
    // Its kernel writes frame t - 1 before it reads frame t of an input, so it may read itself.
    bool in_order = false;
    bool free_running = false;
};

// The kind's own step, called directly rather than through the virtual table.
template <class T>
void step_as(OUTPUT* module)
{
    static_cast<T*>(module)->T::evolue();
}

template <class T>
NODE stepped(T* module)
{
    NODE n;
    n.module = module;
    n.step = &step_as<T>;
    return n;
}

template <class T>
KERNEL kernel_of(T* module)
{
    return [module](const BLOCK_READS& reads, const BLOCK_OUT& out) { return module->block_stage(reads, out.value); };
}

// A kernel that starts a bank of its kind with the module, which the module's neighbours join.
template <class BANK, class T>
void bank_of(NODE& n, T* module)
{
    n.kernel = [module](const BLOCK_READS& reads, const BLOCK_OUT& out) {
        auto bank = std::make_unique<BANK>();
        bank->add(*module, reads, out.value);
        return bank;
    };
    n.join = [module](BLOCK_STAGE& stage, const BLOCK_READS& reads, float* out) {
        auto* bank = dynamic_cast<BANK*>(&stage);
        if (bank)
            bank->add(*module, reads, out);
        return bank != nullptr;
    };
}

bool draws(int wave) { return wave == WAVE_WHITE_NOISE || wave == WAVE_ZEB_NOISE; }

// The modules of a kind in a sub-patch and in its sub-patches.
template <class T>
void add_held(const GENERATOR& patch, std::vector<T*> GENERATOR::*list, std::vector<const T*>& held)
{
    held.insert(held.end(), (patch.*list).begin(), (patch.*list).end());
    for (const GENERATOR* sub : patch.generators)
        add_held(*sub, list, held);
}

void add_oscillator_reads(NODE& n, const VCO_SOURCES& s)
{
    n.int_reads.push_back(s.sync);
    n.value_reads.insert(n.value_reads.end(), {s.in, s.alt_amp, s.alt_freq, s.alt_phase, s.alt_pwm, s.mod_amp,
                                                s.mod_freq, s.mod_phase, s.mod_pwm});
}

// The kinds that read their one input and nothing else: vowel filter, probe, delay.
template <class T>
NODE describe(T* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source};
    n.kernel = kernel_of(m);
    n.in_order = true;
    return n;
}

// So does the phaser, which runs in banks.
NODE describe(PHASER* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source};
    bank_of<PHASER_BANK>(n, m);
    n.phaser = m;
    n.waits = true;
    n.in_order = true;
    return n;
}

NODE describe(SOUND_INPUT* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source};
    n.int_reads = {m->INPUT_GATE::source, m->INPUT_SYNC::source};
    return n;
}

NODE describe(KEYBOARD* m)
{
    NODE n = stepped(m);
    n.gate = &m->gate;
    n.pulse = &m->pulse;
    n.kernel = [m](const BLOCK_READS&, const BLOCK_OUT& out) { return m->block_stage(out); };
    n.gated = [m](GATED_PLAYERS& g, const BLOCK_READS&, const BLOCK_OUT& out) { g.add(*m, out); };
    return n;
}

NODE describe(SEQUENCER* m)
{
    NODE n = stepped(m);
    n.gate = &m->gate;
    n.pulse = &m->pulse;
    n.int_reads = {m->INPUT_SYNC::source};
    n.kernel = [m](const BLOCK_READS& reads, const BLOCK_OUT& out) { return m->block_stage(reads, out); };
    n.gated = [m](GATED_PLAYERS& g, const BLOCK_READS& reads, const BLOCK_OUT& out) { g.add(*m, reads, out); };
    return n;
}

NODE describe(VCO* m)
{
    NODE n = stepped(m);
    const VCO_SOURCES s = m->sources();
    add_oscillator_reads(n, s);
    n.oscillator = m;
    n.oscillators = {m};
    n.draws = draws(load_shared(m->type));
    bank_of<VCO_BANK>(n, m);
    n.free_running = std::all_of(n.value_reads.begin(), n.value_reads.end(), [](const float* r) { return !r; }) &&
                     !s.sync;
    return n;
}

NODE describe(MIXER* m)
{
    NODE n = stepped(m);
    for (const INPUT& channel : m->channel)
        n.value_reads.push_back(channel.source);
    n.mixer = m;
    n.kernel = kernel_of(m);
    return n;
}

NODE describe(SAMPLER* m)
{
    NODE n = stepped(m);
    add_oscillator_reads(n, m->sources());
    n.int_reads.push_back(m->INPUT_GATE::source);
    // With no gate it plays nothing, in any mode.
    if (!m->INPUT_GATE::source)
        n.kernel = kernel_of(m);
    else if (m->plays_once())
        n.written_gate = m->INPUT_GATE::source;
    else {
        n.looping = m;
        n.kernel = kernel_of(m);
    }
    // Its kernel goes frame by frame: it may read itself.
    n.in_order = true;
    n.played_gate = m->INPUT_GATE::source;
    n.gated = [m](GATED_PLAYERS& g, const BLOCK_READS& reads, const BLOCK_OUT& out) { g.add(*m, reads, out.value); };
    return n;
}

NODE describe(VCA* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source};
    n.int_reads = {m->INPUT_GATE::source};
    n.kernel = kernel_of(m);
    return n;
}

NODE describe(PCF* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source, source_of(m->mod_amp), source_of(m->mod_freq), source_of(m->mod_phase)};
    bank_of<PCF_BANK>(n, m);
    n.waits = true;
    return n;
}

NODE describe(CONSTANTE* m)
{
    NODE n = stepped(m);
    n.kernel = kernel_of(m);
    return n;
}

NODE describe(GENERATOR* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source};
    n.int_reads = {m->INPUT_GATE::source, m->INPUT_SYNC::source};
    // Its players close only its own gates, which its steps or its own plan keep in order.
    add_held(*m, &GENERATOR::vcos, n.oscillators);
    n.draws = std::any_of(n.oscillators.begin(), n.oscillators.end(),
                          [](const VCO* v) { return draws(load_shared(v->type)); });
    if (m->sound_inputs.empty()) {
        n.kernel = [m](const BLOCK_READS&, const BLOCK_OUT& out) { return m->block_stage(out.value); };
        n.sub_patch = m;
    }
    return n;
}

NODE describe(VARIABLE* m)
{
    NODE n = stepped(m);
    n.value_reads = {m->INPUT::source, source_of(m->assign)};
    n.kernel = kernel_of(m);
    n.in_order = true;
    return n;
}

NODE describe(BASIC_OPERATION* m)
{
    NODE n = stepped(m);
    n.value_reads = {source_of(m->in1), source_of(m->in2), source_of(m->in_if)};
    n.kernel = kernel_of(m);
    n.in_order = true;
    return n;
}

NODE describe(SOUND_OUTPUT* m)
{
    NODE n = stepped(m);
    n.value_reads = {source_of(m->in)};
    n.kernel = kernel_of(m);
    return n;
}

// Every module of the patch in the container's order of kinds.
std::vector<NODE> describe_patch(GENERATOR& patch)
{
    std::vector<NODE> nodes;
    const auto add = [&nodes](const auto& list) {
        for (auto* module : list)
            nodes.push_back(describe(module));
    };
    add(patch.sound_inputs);
    add(patch.keyboards);
    add(patch.sequencers);
    add(patch.vcos);
    add(patch.mixers);
    add(patch.samplers);
    add(patch.vcas);
    add(patch.filters);
    add(patch.formant_filters);
    add(patch.constantes);
    add(patch.generators);
    add(patch.variables);
    add(patch.valeurs);
    add(patch.operations);
    add(patch.delays);
    add(patch.phasers);
    add(patch.sound_outputs);
    return nodes;
}

// Which module owns each word that inputs point at, and where its frames are.
class WIRING : public BLOCK_READS {
public:
    WIRING(const std::vector<NODE>& nodes, std::vector<float>& values, std::vector<int>& gates,
           std::vector<int>& pulses)
        : values(values)
    {
        for (size_t i = 0; i < nodes.size(); i++) {
            const int n = static_cast<int>(i);
            value_owner[&nodes[i].module->value] = n;
            if (nodes[i].gate)
                int_owner[nodes[i].gate] = {n, &gates};
            if (nodes[i].pulse)
                int_owner[nodes[i].pulse] = {n, &pulses};
        }
    }

    // The module owning a word, or -1 when the word is no module's of this patch.
    int owner(const float* source) const
    {
        const auto found = value_owner.find(source);
        return found == value_owner.end() ? -1 : found->second;
    }
    int owner(const int* source) const
    {
        const auto found = int_owner.find(source);
        return found == int_owner.end() ? -1 : found->second.first;
    }

    // Frames are read as the module numbered `reader` sees them.
    void read_as(int module) { reader = module; }

    const float* frames(const float* source) const override
    {
        const int n = source ? owner(source) : -1;
        return n < 0 ? nullptr : &values[n * kBlockSlots + first_slot(n)];
    }
    const int* frames(const int* source) const override
    {
        const auto found = source ? int_owner.find(source) : int_owner.end();
        if (found == int_owner.end())
            return nullptr;
        const int n = found->second.first;
        return &(*found->second.second)[n * kBlockSlots + first_slot(n)];
    }

private:
    // A producer the reader comes after gives the current frame, any other the frame before.
    int first_slot(int producer) const { return producer < reader ? 1 : 0; }

    std::vector<float>& values;
    std::unordered_map<const float*, int> value_owner;
    std::unordered_map<const int*, std::pair<int, std::vector<int>*>> int_owner;
    int reader = 0;
};

// Union of modules that must be stepped together.
class GROUPS {
public:
    explicit GROUPS(size_t n) : parent(n)
    {
        for (size_t i = 0; i < n; i++)
            parent[i] = static_cast<int>(i);
    }
    int find(int i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }

private:
    std::vector<int> parent;
};

// The strongly connected parts of a graph, in an order where every edge points forward.
class COMPONENTS {
public:
    explicit COMPONENTS(const std::vector<std::vector<int>>& edges)
        : part(edges.size()), edges(edges), index(edges.size(), -1), low(edges.size()), on_stack(edges.size())
    {
        for (size_t v = 0; v < edges.size(); v++)
            if (index[v] < 0)
                visit(static_cast<int>(v));
        // Found sinks first.
        for (int& p : part)
            p = count - 1 - p;
    }

    std::vector<int> part;
    int count = 0;

private:
    void visit(int v)
    {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack[v] = true;
        for (int w : edges[v]) {
            if (index[w] < 0) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (on_stack[w]) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v])
            return;
        int w;
        do {
            w = stack.back();
            stack.pop_back();
            on_stack[w] = false;
            part[w] = count;
        } while (w != v);
        count++;
    }

    const std::vector<std::vector<int>>& edges;
    std::vector<int> index, low;
    std::vector<bool> on_stack;
    std::vector<int> stack;
    int next = 0;
};

// The parts a patch is computed in, each a set of modules in the kind order, and the parts
// in an order where each comes after every part it reads.
std::vector<std::vector<int>> partition(const std::vector<NODE>& nodes, const WIRING& wiring)
{
    const int n = static_cast<int>(nodes.size());
    GROUPS groups(nodes.size());
    // The order of the draws is part of the sound when more than one module draws.
    int first_drawer = -1;
    for (int i = 0; i < n; i++)
        if (nodes[i].draws) {
            if (first_drawer >= 0)
                groups.join(i, first_drawer);
            else
                first_drawer = i;
        }
    // A player closes a gate between its driver's step and the other players of the gate; the
    // kinds after the players read the frame's last word, as the frames keep it.
    for (int i = 0; i < n; i++) {
        const int* written = nodes[i].written_gate;
        if (!written)
            continue;
        if (wiring.owner(written) >= 0)
            groups.join(i, wiring.owner(written));
        for (int r = 0; r < n; r++)
            if (nodes[r].played_gate == written)
                groups.join(i, r);
    }
    std::vector<std::vector<int>> edges(nodes.size());
    const auto link = [&](int producer, int reader) {
        if (producer >= 0)
            edges[groups.find(producer)].push_back(groups.find(reader));
    };
    for (int r = 0; r < n; r++) {
        for (const float* source : nodes[r].value_reads)
            if (source)
                link(wiring.owner(source), r);
        for (const int* source : nodes[r].int_reads)
            if (source)
                link(wiring.owner(source), r);
    }
    const COMPONENTS components(edges);
    std::vector<std::vector<int>> parts(components.count);
    for (int i = 0; i < n; i++)
        parts[components.part[groups.find(i)]].push_back(i);
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const std::vector<int>& p) { return p.empty(); }),
                parts.end());
    return parts;
}

// Each part's distance from the parts that read nothing: parts at the same depth do not
// read one another. A filter or a phaser then waits, as late as its readers let it or until
// it meets one of its kind: a bank runs four as fast as one, so those of different voices
// meet at one depth.
std::vector<int> depths(const std::vector<std::vector<int>>& parts, const std::vector<NODE>& nodes,
                        const WIRING& wiring)
{
    std::vector<int> part_of(nodes.size());
    for (size_t p = 0; p < parts.size(); p++)
        for (int i : parts[p])
            part_of[i] = static_cast<int>(p);
    std::vector<std::vector<int>> readers(parts.size());
    std::vector<int> depth(parts.size(), 0);
    const auto deepen = [&](size_t p, int producer) {
        if (producer >= 0 && part_of[producer] != static_cast<int>(p)) {
            depth[p] = std::max(depth[p], depth[part_of[producer]] + 1);
            readers[part_of[producer]].push_back(static_cast<int>(p));
        }
    };
    for (size_t p = 0; p < parts.size(); p++)
        for (int i : parts[p]) {
            for (const float* source : nodes[i].value_reads)
                deepen(p, source ? wiring.owner(source) : -1);
            for (const int* source : nodes[i].int_reads)
                deepen(p, source ? wiring.owner(source) : -1);
        }
    const int deepest = parts.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
    // Readers come later in the parts' order: going backwards, each has its last depth first. A
    // module stops short of its last depth where one of its kind already waits.
    std::vector<std::pair<const std::type_info*, int>> waiting;
    for (size_t p = parts.size(); p-- > 0;) {
        if (parts[p].size() != 1 || !nodes[parts[p].front()].waits)
            continue;
        int latest = deepest;
        for (int r : readers[p])
            latest = std::min(latest, depth[r] - 1);
        const std::type_info& kind = typeid(*nodes[parts[p].front()].module);
        int meeting = -1;
        for (const auto& [other, at] : waiting)
            if (*other == kind && at >= depth[p] && at <= latest)
                meeting = std::max(meeting, at);
        depth[p] = meeting >= 0 ? meeting : std::max(depth[p], latest);
        waiting.push_back({&kind, depth[p]});
    }
    return depth;
}

// Whether every word a module reads is a module's of this patch.
bool reads_within(const NODE& node, const WIRING& wiring)
{
    for (const float* source : node.value_reads)
        if (source && wiring.owner(source) < 0)
            return false;
    for (const int* source : node.int_reads)
        if (source && wiring.owner(source) < 0)
            return false;
    return true;
}

// A module a kernel can compute alone: its kind has one, every word it reads is a module's
// of this patch, and it does not read itself unless its kernel goes frame by frame.
bool kernel_alone(const NODE& node, int self, const WIRING& wiring)
{
    const auto itself = [&](const float* source) { return source && wiring.owner(source) == self; };
    return node.kernel && reads_within(node, wiring) &&
           (node.in_order || std::none_of(node.value_reads.begin(), node.value_reads.end(), itself));
}

// A part of oscillators only that VCO_LOOPS can run: all they read is this patch's. The loops
// step a part's members in the kind order, and every module that draws is in one part, so the
// noises among them draw in the steps' order.
bool oscillator_loop(const std::vector<int>& part, const std::vector<NODE>& nodes, const WIRING& wiring)
{
    return std::all_of(part.begin(), part.end(),
                       [&](int i) { return nodes[i].oscillator && reads_within(nodes[i], wiring); });
}

// A part of sample players that close gates, their drivers and the players of those gates,
// all reading this patch's modules: GATED_PLAYERS runs it.
bool gated_players(const std::vector<int>& part, const std::vector<NODE>& nodes, const WIRING& wiring)
{
    const auto member = [&part](int o) { return std::find(part.begin(), part.end(), o) != part.end(); };
    return std::all_of(part.begin(), part.end(), [&](int i) {
        return nodes[i].gated && reads_within(nodes[i], wiring) &&
               (!nodes[i].played_gate || member(wiring.owner(nodes[i].played_gate)));
    });
}

// A frame group's member for a module; its frames, gate and pulse are taken where the pointers are given.
FRAME_GROUP::MEMBER group_member(const NODE& m, float* out, int* gate_out, int* pulse_out)
{
    return {m.module,
            m.step,
            out,
            FRAME_GROUP::MEMBER::STEP::own,
            false,
            m.free_running ? m.oscillator : nullptr,
            {},
            m.free_running ? nullptr : m.oscillator,
            {},
            m.mixer,
            {},
            m.phaser,
            {},
            {},
            {},
            gate_out ? m.gate : nullptr,
            gate_out,
            pulse_out ? m.pulse : nullptr,
            pulse_out,
            0,
            0};
}

void end_sub_patch_frame(OUTPUT* module) { static_cast<GENERATOR*>(module)->finish_frame(); }

// A sub-patch joins a group as its modules in its own order of kinds, then the end of its frame, as
// its step takes them: each module is stepped as the group steps its own, without a virtual call.
void add_sub_patch(FRAME_GROUP& group, const NODE& sub, float* out)
{
    for (const NODE& inner : describe_patch(*sub.sub_patch)) {
        if (inner.sub_patch)
            add_sub_patch(group, inner, nullptr);
        else
            group.add(group_member(inner, nullptr, nullptr, nullptr));
    }
    NODE end = sub;
    end.step = &end_sub_patch_frame;
    group.add(group_member(end, out, nullptr, nullptr));
}

// The frame group of a part; each member's frames follow the module's in `values`,
// `gates` and `pulses`.
std::unique_ptr<FRAME_GROUP> frame_group(const std::vector<int>& part, const std::vector<NODE>& nodes, WIRING& wiring,
                                         std::vector<float>& values, std::vector<int>& gates, std::vector<int>& pulses)
{
    const auto outside = [&part](int o) { return o >= 0 && std::find(part.begin(), part.end(), o) == part.end(); };
    auto group = std::make_unique<FRAME_GROUP>();
    for (int i : part) {
        const NODE& m = nodes[i];
        if (m.sub_patch) {
            // It reads nothing of this patch.
            add_sub_patch(*group, m, &values[i * kBlockSlots + 1]);
            continue;
        }
        wiring.read_as(i);
        FRAME_GROUP::MEMBER member =
            group_member(m, &values[i * kBlockSlots + 1], &gates[i * kBlockSlots + 1], &pulses[i * kBlockSlots + 1]);
        for (const float* source : m.value_reads)
            if (source && outside(wiring.owner(source)))
                member.value_feeds.push_back(
                    {&nodes[wiring.owner(source)].module->value, wiring.frames(source), false});
        for (const int* source : m.int_reads)
            if (source && outside(wiring.owner(source))) {
                const NODE& o = nodes[wiring.owner(source)];
                member.int_feeds.push_back({source == o.gate ? o.gate : o.pulse, wiring.frames(source), false});
            }
        group->add(std::move(member));
    }
    return group;
}

bool free_oscillators_only(const std::vector<int>& part, const std::vector<NODE>& nodes)
{
    return std::all_of(part.begin(), part.end(), [&](int i) { return nodes[i].oscillator && nodes[i].free_running; });
}

} // namespace

RENDER_PLAN::RENDER_PLAN(GENERATOR& patch) : patch(patch)
{
    const std::vector<NODE> nodes = describe_patch(patch);
    const size_t n = nodes.size();
    values.assign(n * kBlockSlots, 0.0f);
    gates.assign(n * kBlockSlots, 0);
    pulses.assign(n * kBlockSlots, 0);
    for (size_t i = 0; i < n; i++) {
        modules.push_back(nodes[i].module);
        gate_fields.push_back(nodes[i].gate);
        pulse_fields.push_back(nodes[i].pulse);
    }
    if (!patch.sound_outputs.empty())
        output = static_cast<int>(std::find(modules.begin(), modules.end(), patch.sound_outputs.front()) -
                                  modules.begin());

    WIRING wiring(nodes, values, gates, pulses);
    // Where module i's frames of the block go.
    const auto out_of = [this](int i) -> BLOCK_OUT {
        return {&values[i * kBlockSlots + 1], &gates[i * kBlockSlots + 1], &pulses[i * kBlockSlots + 1]};
    };
    auto free_oscillators = std::make_unique<FREE_VCO_STAGE>();
    // Parts in order of depth, then of kind: the filters of one depth share a bank, and so do
    // the oscillators with inputs.
    std::vector<std::vector<int>> parts = partition(nodes, wiring);
    const std::vector<int> depth = depths(parts, nodes, wiring);
    std::vector<size_t> order(parts.size());
    for (size_t p = 0; p < parts.size(); p++)
        order[p] = p;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(depth[a], parts[a].front()) < std::make_pair(depth[b], parts[b].front());
    });
    // The depth of the last kernel stage: the modules of one kind and depth share a bank.
    int bank_depth = -1;
    VCO_LOOPS* loops = nullptr;
    int loops_depth = -1;
    for (size_t p : order) {
        const std::vector<int>& part = parts[p];
        // An oscillator turned into a noise would draw out of order with the others.
        const bool drawing = std::any_of(part.begin(), part.end(), [&](int i) { return nodes[i].draws; });
        for (int i : part) {
            if (!drawing)
                quiet_oscillators.insert(quiet_oscillators.end(), nodes[i].oscillators.begin(),
                                         nodes[i].oscillators.end());
            // A player turned to a one-shot would close a gate its readers were not joined with.
            if (nodes[i].looping)
                looping_samplers.push_back(nodes[i].looping);
        }
        // Oscillators with no input read nothing, so they can come first, together.
        if (free_oscillators_only(part, nodes)) {
            for (int i : part)
                free_oscillators->add(*nodes[i].oscillator, &values[i * kBlockSlots + 1]);
            continue;
        }
        const int first = part.front();
        if (part.size() == 1 && kernel_alone(nodes[first], first, wiring)) {
            wiring.read_as(first);
            float* out = out_of(first).value;
            const bool banked = !stages.empty() && bank_depth == depth[p];
            if (banked && nodes[first].join && nodes[first].join(*stages.back(), wiring, out))
                continue;
            stages.push_back(nodes[first].kernel(wiring, out_of(first)));
            bank_depth = depth[p];
            continue;
        }
        if (oscillator_loop(part, nodes, wiring)) {
            // Parts of one depth do not read one another: they join the depth's loops wherever those stand.
            if (!loops || loops_depth != depth[p]) {
                stages.push_back(std::make_unique<VCO_LOOPS>());
                loops = static_cast<VCO_LOOPS*>(stages.back().get());
                loops_depth = depth[p];
            }
            std::vector<VCO*> oscillators_of_part;
            std::vector<VCO_SOURCES> frames;
            std::vector<float*> outs;
            for (int i : part) {
                wiring.read_as(i);
                oscillators_of_part.push_back(nodes[i].oscillator);
                frames.push_back(nodes[i].oscillator->block_sources(wiring));
                outs.push_back(&values[i * kBlockSlots + 1]);
            }
            loops->add(oscillators_of_part, frames, outs);
            continue;
        }
        if (gated_players(part, nodes, wiring)) {
            auto players = std::make_unique<GATED_PLAYERS>();
            for (int i : part) {
                wiring.read_as(i);
                nodes[i].gated(*players, wiring, out_of(i));
            }
            stages.push_back(std::move(players));
            continue;
        }
        stages.push_back(frame_group(part, nodes, wiring, values, gates, pulses));
    }
    stages.insert(stages.begin(), std::move(free_oscillators));
}

RENDER_PLAN::~RENDER_PLAN() = default;

void RENDER_PLAN::take_frame_before()
{
    for (size_t i = 0; i < modules.size(); i++) {
        values[i * kBlockSlots] = modules[i]->value;
        if (gate_fields[i])
            gates[i * kBlockSlots] = *gate_fields[i];
        if (pulse_fields[i])
            pulses[i * kBlockSlots] = *pulse_fields[i];
    }
}

void RENDER_PLAN::render(float* out, int frames)
{
    for (int start = 0; start < frames; start += kBlockFrames)
        render_block(out + start, std::min(kBlockFrames, frames - start));
}

void RENDER_PLAN::render_block(float* out, int count)
{
    if (by_frame || !plays_as_built()) {
        step_modules(out, count);
        return;
    }
    take_frame_before();
    for (const auto& stage : stages)
        stage->run(count);
    if (output >= 0)
        std::copy_n(&values[output * kBlockSlots + 1], count, out);
    else
        std::fill_n(out, count, 0.0f);
    end_block(count);
}

bool RENDER_PLAN::plays_as_built() const
{
    return std::none_of(quiet_oscillators.begin(), quiet_oscillators.end(),
                        [](const VCO* v) { return draws(load_shared(v->type)); }) &&
           std::none_of(looping_samplers.begin(), looping_samplers.end(),
                        [](const SAMPLER* s) { return s->plays_once(); });
}

// An oscillator turned into a noise, a sample player into a one-shot or a rewiring while playing:
// the modules one by one, in order, until the plan is built again.
void RENDER_PLAN::step_modules(float* out, int count)
{
    for (int t = 0; t < count; t++) {
        patch.GENERATOR::evolue();
        out[t] = patch.value;
    }
    for (size_t i = 0; i < modules.size(); i++) {
        values[i * kBlockSlots + count] = modules[i]->value;
        if (gate_fields[i])
            gates[i * kBlockSlots + count] = *gate_fields[i];
        if (pulse_fields[i])
            pulses[i * kBlockSlots + count] = *pulse_fields[i];
    }
    end_block(count);
}

// The block's last frame becomes the frame before the next one, in the frames and in the
// modules' own words, which readers outside the plan see and frame groups may have overwritten.
void RENDER_PLAN::end_block(int count)
{
    for (size_t i = 0; i < modules.size(); i++) {
        float* v = &values[i * kBlockSlots];
        if (count > 0)
            v[0] = v[count];
        store_shared(modules[i]->value, v[0]);
        if (int* gate = gate_fields[i]) {
            int* g = &gates[i * kBlockSlots];
            if (count > 0)
                g[0] = g[count];
            store_shared(*gate, g[0]);
        }
        if (int* pulse = pulse_fields[i]) {
            int* p = &pulses[i * kBlockSlots];
            if (count > 0)
                p[0] = p[count];
            store_shared(*pulse, p[0]);
        }
    }
    patch.finish_frame();
}

PLAN_SLOT::~PLAN_SLOT() { delete plan.load(); }

void PLAN_SLOT::publish(GENERATOR* patch)
{
    played = patch;
    RENDER_PLAN* old = plan.exchange(patch ? new RENDER_PLAN(*patch) : nullptr);
    // Both sides are sequentially consistent: an audio thread that raises its flag after
    // this load has seen false already finds the new plan.
    while (in_use.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete old;
}

void PLAN_SLOT::change(GENERATOR& patch, PATCH_CHANGE& change)
{
    if (!plays(patch)) {
        change.apply();
        return;
    }
    if (players.load() == 0) {
        // No thread plays the plan: nothing reads the patch meanwhile.
        change.apply();
    } else {
        pending.store(&change);
        while (pending.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    publish(played);
}

RENDER_PLAN* PLAN_SLOT::enter()
{
    in_use.store(true);
    RENDER_PLAN* current = plan.load();
    if (PATCH_CHANGE* change = pending.load()) {
        change->apply();
        if (current)
            current->step_by_frame();
        pending.store(nullptr);
    }
    return current;
}

void PLAN_SLOT::leave() { in_use.store(false, std::memory_order_release); }

bool PLAN_SLOT::plays(const GENERATOR& patch) const
{
    std::vector<const GENERATOR*> pending;
    if (played)
        pending.push_back(played);
    while (!pending.empty()) {
        const GENERATOR* g = pending.back();
        pending.pop_back();
        if (g == &patch)
            return true;
        pending.insert(pending.end(), g->generators.begin(), g->generators.end());
    }
    return false;
}

PLAN_SLOT::PAUSE::PAUSE(PLAN_SLOT& slot, const GENERATOR& patch)
    : slot(slot), resumed(slot.plays(patch) ? slot.played : nullptr)
{
    if (resumed)
        slot.publish(nullptr);
}

PLAN_SLOT::PAUSE::~PAUSE()
{
    if (resumed)
        slot.publish(resumed);
}
