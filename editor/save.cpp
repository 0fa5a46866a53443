/*
 * Writes the edited patch to a file under ZSY/, rebuilding the text of its connections from what
 * the modules are bound to now. save_patch_as checks the name, has changed sequencer steps saved,
 * then lets write_patch_file fill the new file. That function gathers object lines and links lines
 * in memory and passes both to lay_out_patch with the path of the file the patch came from. Links
 * are found by address: a bound input points at a field of the module that feeds it, and the scene
 * is searched for the panel owning that field. The steps must come before the patch text, which
 * names their partition files.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/save.h"
#include "editor/save_steps.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/file_io.h"
#include "patchfile/patch_layout.h"

namespace {

// Values are only compared for equality, so their order carries no meaning. The value none stands
// for a null or unknown panel and is in none of the lists below, so such a source is never listed
// in a links line.
enum class Kind {
    none, seq, keyboard, vco, vcf, sampler, mixer, vca, constante, operation, variable, valeur, output, subpatch,
    effect // a formant filter, phaser or delay, whose links lines the patch writes itself
};
using Kinds = std::initializer_list<Kind>;

// Longest patch name a save accepts, as the editor always has.
constexpr std::size_t kMaxSaveName = 87;

// The panel's kind, its module's output word and its module's name.
struct Shown {
    // Both pointers are borrowed from the panel's module, so a Shown must not be kept past a
    // reload or deletion of that module.
    Kind kind = Kind::none;
    const OUTPUT* output = nullptr;
    const char* name = nullptr;
};

// Leaves shown untouched when the cast fails and returns false, which lets shown_by chain the
// attempts with || and stop at the first match.
template <class PANEL>
bool as(OBJET* p, Kind kind, Shown& shown)
{
    auto* panel = dynamic_cast<PANEL*>(p);
    if (panel)
        shown = {kind, panel->module, panel->module->name};
    return panel != nullptr;
}

Shown shown_by(OBJET* p)
{
    // The first matching class wins, so if one panel class derives from another, the derived one
    // has to be tried first. A null panel fails each dynamic_cast and comes back with Kind::none
    // and null pointers.
    Shown s;
    as<SEQ_GUI>(p, Kind::seq, s) || as<KEYBOARD_GUI>(p, Kind::keyboard, s) || as<SAMPLER_GUI>(p, Kind::sampler, s) ||
        as<VCO_GUI>(p, Kind::vco, s) || as<VCF_GUI>(p, Kind::vcf, s) || as<MIXER_GUI>(p, Kind::mixer, s) ||
        as<VCA_GUI>(p, Kind::vca, s) || as<CONSTANTE_GUI>(p, Kind::constante, s) ||
        as<BASIC_OPERATION_GUI>(p, Kind::operation, s) || as<VARIABLE_GUI>(p, Kind::variable, s) ||
        as<VALEUR_GUI>(p, Kind::valeur, s) || as<SOUND_OUTPUT_GUI>(p, Kind::output, s) ||
        as<GENERATOR_GUI>(p, Kind::subpatch, s) || as<FORMANT_VCF_GUI>(p, Kind::effect, s) ||
        as<PHASER_GUI>(p, Kind::effect, s) || as<DELAY_GUI>(p, Kind::effect, s);
    return s;
}

bool is_one_of(Kind k, Kinds kinds)
{
    for (Kind one : kinds)
        if (one == k)
            return true;
    return false;
}

// These lists say which kinds of source a port may name in the patch file. An initializer_list
// does not own its elements, but at namespace scope the array behind it lives as long as the
// program, so the lists can be passed by value. Sound outputs are here for get_name_by_OBJET;
// get_OBJECT_by_OUTPUT never returns one as a source.
const Kinds kAnyNamed = {Kind::seq,       Kind::keyboard,  Kind::vco,      Kind::vcf,    Kind::sampler,
                         Kind::mixer,     Kind::vca,       Kind::constante, Kind::operation, Kind::variable,
                         Kind::valeur,    Kind::output};
const Kinds kDrivers = {Kind::keyboard, Kind::seq};
const Kinds kFilterIn = {Kind::keyboard, Kind::seq, Kind::vcf, Kind::vco, Kind::sampler, Kind::vca,
                         Kind::mixer, Kind::constante, Kind::operation, Kind::variable, Kind::valeur, Kind::effect};
// Narrower than kFilterIn: keyboards, sequencers and effects are left out. A modulation port fed
// by one of them is still visited, but with listed false, so it gets no entry in the links line.
const Kinds kModulators = {Kind::vco, Kind::sampler, Kind::vca, Kind::vcf, Kind::mixer, Kind::constante,
                           Kind::operation, Kind::variable, Kind::valeur};
const Kinds kAmplifierIn = {Kind::vco, Kind::seq, Kind::vcf, Kind::sampler, Kind::mixer, Kind::constante,
                            Kind::operation, Kind::variable, Kind::valeur, Kind::effect};
// The one list that accepts a sub-patch, so a sub-patch's sound can be named as a source by a
// mixer channel alone.
const Kinds kMixerIn = {Kind::subpatch, Kind::vco, Kind::seq, Kind::vcf, Kind::sampler, Kind::mixer,
                        Kind::vca, Kind::constante, Kind::operation, Kind::variable, Kind::valeur, Kind::effect};

// Hands each bound port of a panel's module to a visitor, with the panel that feeds it (or null).
class PortWalker {
public:
    // Keeps references, not copies, so the scene and the visitor must outlive the walker. Use one
    // walker per panel, because order_ runs on from call to call.
    PortWalker(const GENERATOR_GUI& scene, const LinkVisitor& visit) : scene_(scene), visit_(visit) {}

    void signal(const char* key, const INPUT* input, Kinds kinds)
    {
        // Optional inputs may be null and existing ones may be unbound; neither is visited nor
        // takes an order number. With IN unbound and MOD_AMP and GATE bound, MOD_AMP gets order 0
        // and GATE order 1.
        if (!input || !input->source)
            return;
        item(key, scene_.get_OBJECT_by_OUTPUT(input), kinds, PortLink::signal);
    }
    void gate(const INPUT_GATE& input)
    {
        if (input.source)
            item("GATE", scene_.get_OBJECT_by_OUTPUT_GATE(&input), kDrivers, PortLink::gate);
    }
    void sync(const INPUT_SYNC& input)
    {
        if (input.source)
            item("SYNC", scene_.get_OBJECT_by_OUTPUT_SYNC(&input), kDrivers, PortLink::sync);
    }

private:
    void item(const char* key, OBJET* source, Kinds kinds, PortLink::Signal signal)
    {
        // A port whose feeding module has no panel in this scene is still reported, with a null
        // source, a null name and listed false. The visitor decides what to do with it.
        const Shown s = source ? shown_by(source) : Shown{};
        visit_({key, source, source ? s.name : nullptr, is_one_of(s.kind, kinds), signal, order_++});
    }

    const GENERATOR_GUI& scene_;
    const LinkVisitor& visit_;
    int order_ = 0;
};

// The oscillator's ports as the sampler shares them.
void oscillator_ports(PortWalker& ports, const VCO& m, Kinds in, Kinds mods)
{
    // The module is itself the input of its IN port, while the modulation inputs are separate
    // pointers that may be null. The order of these calls becomes the order of the keys in the
    // links line.
    ports.signal("IN", &m, in);
    ports.signal("MOD_AMP", m.mod_amp, mods);
    ports.signal("MOD_FREQ", m.mod_freq, mods);
    ports.signal("MOD_PHASE", m.mod_phase, mods);
}

void walk_ports(PortWalker& ports, OBJET* panel, Kind kind)
{
    // The kind must come from shown_by for this same panel, since the static_casts below are not
    // checked again. Keyboards, sequencers, constants and sub-patches fall to the default and
    // report no port.
    switch (kind) {
    case Kind::vco: {
        const VCO& m = *static_cast<VCO_GUI*>(panel)->module;
        oscillator_ports(ports, m, kAnyNamed, kAnyNamed);
        for (const auto& [key, input] : {std::pair{"MOD_PWM", m.mod_pwm}, std::pair{"ALT_AMP", m.alt_amp},
                                          std::pair{"ALT_FREQ", m.alt_freq}, std::pair{"ALT_PHASE", m.alt_phase},
                                          std::pair{"ALT_PWM", m.alt_pwm}})
            ports.signal(key, input, kAnyNamed);
        ports.gate(m);
        ports.sync(m);
        break;
    }
    case Kind::vcf: {
        const PCF& m = *static_cast<VCF_GUI*>(panel)->module;
        ports.signal("IN", &m, kFilterIn);
        ports.signal("MOD_AMP", m.mod_amp, kModulators);
        ports.signal("MOD_FREQ", m.mod_freq, kModulators);
        ports.signal("MOD_PHASE", m.mod_phase, kModulators);
        ports.gate(m);
        ports.sync(m);
        break;
    }
    case Kind::vca: {
        const VCA& m = *static_cast<VCA_GUI*>(panel)->module;
        ports.signal("IN", &m, kAmplifierIn);
        ports.gate(m);
        break;
    }
    case Kind::sampler: {
        const SAMPLER& m = *static_cast<SAMPLER_GUI*>(panel)->module;
        oscillator_ports(ports, m, kFilterIn, kModulators);
        ports.gate(m);
        ports.sync(m);
        break;
    }
    case Kind::mixer: {
        const MIXER& m = *static_cast<MIXER_GUI*>(panel)->module;
        // Bounded by both the channel count and the array's size, so a larger count cannot read
        // past the array. All channels share one key: with channels 0 and 2 fed by a and b, the
        // line holds ADD_CHANELL=a;ADD_CHANELL=b; and the gap at channel 1 is not recorded.
        for (int c = 0; c < m.channel_count && c < kMixerChannels; c++)
            ports.signal("ADD_CHANELL", &m.channel[c], kMixerIn);
        break;
    }
    case Kind::operation: {
        const BASIC_OPERATION& m = *static_cast<BASIC_OPERATION_GUI*>(panel)->module;
        ports.signal("IN1", m.in1, kAnyNamed);
        ports.signal("IN2", m.in2, kAnyNamed);
        ports.signal("IN_IF", m.in_if, kAnyNamed);
        break;
    }
    case Kind::variable: {
        const VARIABLE& m = *static_cast<VARIABLE_GUI*>(panel)->module;
        ports.signal("IN", &m, kAnyNamed);
        ports.signal("IN_ASSIGN", m.assign, kAnyNamed);
        break;
    }
    case Kind::valeur:
        ports.signal("IN", static_cast<VALEUR_GUI*>(panel)->module, kAnyNamed);
        break;
    case Kind::output:
        ports.signal("IN", static_cast<SOUND_OUTPUT_GUI*>(panel)->module->in, kAnyNamed);
        break;
    // Three panel classes share this kind, so the class is tested again here. The last branch can
    // cast to DELAY_GUI unchecked because shown_by gives this kind to no other class.
    case Kind::effect:
        if (auto* formant = dynamic_cast<FORMANT_VCF_GUI*>(panel)) {
            ports.signal("IN", formant->module, kFilterIn);
            ports.gate(*formant->module);
            ports.sync(*formant->module);
        } else if (auto* phaser = dynamic_cast<PHASER_GUI*>(panel)) {
            ports.signal("IN", phaser->module, kFilterIn);
        } else {
            ports.signal("IN", static_cast<DELAY_GUI*>(panel)->module, kFilterIn);
        }
        break;
    default:
        break;
    }
}

// One panel's links line: its module's name, then KEY=source; for each listed source. A module without
// any writes no line, which the reader would take for a line too short.
int write_links_line(const GENERATOR_GUI& scene, OBJET* panel, std::FILE* file)
{
    std::string items;
    // Each entry ends with its own semicolon. For a module named osc fed by kb on IN and GATE,
    // items becomes IN=kb;GATE=kb; and the line reads osc;IN=kb;GATE=kb; in the file.
    for_each_link(scene, panel, [&items](const PortLink& link) {
        if (link.listed && link.source_name)
            items += std::string(link.key) + "=" + link.source_name + ";";
    });
    if (!items.empty())
        std::fprintf(file, "%s;%s\n", shown_by(panel).name, items.c_str());
    // Returns 1 even when no line was written, since a panel without listed sources is a normal
    // case.
    return 1;
}

// The lines write() puts in a stream, without their line ends.
std::vector<std::string> lines_written(const std::function<void(std::FILE*)>& write)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return {};
    write(stream);
    // text and size are only dependable once the stream is flushed or closed, so the close has to
    // come before the loop that reads them. The buffer was allocated by open_memstream and belongs
    // to the caller, hence the free below.
    std::fclose(stream);
    std::vector<std::string> lines;
    std::string line;
    // A line is kept when its line end is met, so the writers must end their last line with one
    // too; text after the last line end is not returned.
    for (size_t i = 0; i < size; i++)
        if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(text[i]);
        }
    std::free(text);
    return lines;
}

// The patch's object lines, as its own writer writes them between the section's markers.
std::vector<std::string> object_lines(GENERATOR& patch)
{
    std::vector<std::string> lines = lines_written([&patch](std::FILE* f) { patch.save_ZSY(f); });
    std::vector<std::string> modules;
    for (const std::string& line : lines)
        if (!line.empty() && line != "BEGIN_OBJECTS_DECLARE" && line != "END_OBJECTS_DECLARE")
            modules.push_back(line);
    return modules;
}

void clear_and_list_patches()
{
    // The escape codes clear the screen and move the cursor home. They are sent to a real terminal
    // only, so output redirected to a file stays free of them.
    if (isatty(STDOUT_FILENO))
        std::printf("\033[2J\033[H");
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("ZSY", error))
        std::printf("%s  ", entry.path().filename().c_str());
    std::printf("\n");
}

// Why a name cannot be a file of "ZSY/", or empty when it can: short enough, printable, and staying in the
// folder. Spaces are taken as part of the name: only a patch naming this one as a sub-patch could not.
std::string name_refusal(const std::string& name)
{
    if (name.empty())
        return "No name given, nothing saved";
    // The length counts bytes, not letters: 87 bytes pass and 88 are refused, and an accented
    // letter in UTF-8 takes at least two.
    if (name.size() > kMaxSaveName)
        return "Name too long (at most " + std::to_string(kMaxSaveName) + " characters), nothing saved";
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return "Patches are saved in ZSY/: a name holds no '/' and no \"..\", nothing saved";
    // The cast matters because iscntrl is undefined for negative values, which bytes above 127
    // give where char is signed.
    for (char c : name)
        if (std::iscntrl(static_cast<unsigned char>(c)))
            return "A name holds no tab, line end or other control character, nothing saved";
    return {};
}

// The name without the white space around it.
std::string trimmed(const std::string& name)
{
    // For " my patch " the first kept index is 1 and the last is 8, so 8 characters remain, inner
    // space included. A blank name comes back empty, which name_refusal then rejects as no name
    // given.
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

} // namespace

const char* GENERATOR_GUI::get_name_by_OBJET(OBJET* panel) const
{
    const Shown s = shown_by(panel);
    return is_one_of(s.kind, kAnyNamed) || s.kind == Kind::effect ? s.name : nullptr;
}

OBJET* GENERATOR_GUI::get_OBJECT_by_OUTPUT(const INPUT* input) const
{
    // Compares addresses, never values: two modules that output the same number are still told
    // apart. The input must not be null. Sound outputs are skipped so that the end of a chain is
    // never reported as a source.
    for (auto p = panels.rbegin(); p != panels.rend(); ++p) {
        const Shown s = shown_by(*p);
        if (s.kind != Kind::output && s.output && &s.output->value == input->source)
            return *p;
    }
    return nullptr;
}

OBJET* GENERATOR_GUI::get_OBJECT_by_OUTPUT_GATE(const INPUT_GATE* input) const
{
    // Only keyboards and sequencers are searched, as they are the panels whose modules carry a
    // gate and a pulse here; the sync search below does the same with the pulse's address.
    for (auto p = panels.rbegin(); p != panels.rend(); ++p) {
        if (auto* k = dynamic_cast<KEYBOARD_GUI*>(*p); k && &k->module->gate == input->source)
            return *p;
        if (auto* s = dynamic_cast<SEQ_GUI*>(*p); s && &s->module->gate == input->source)
            return *p;
    }
    return nullptr;
}

OBJET* GENERATOR_GUI::get_OBJECT_by_OUTPUT_SYNC(const INPUT_SYNC* input) const
{
    for (OBJET* p : panels) {
        if (auto* k = dynamic_cast<KEYBOARD_GUI*>(p); k && &k->module->pulse == input->source)
            return p;
        if (auto* s = dynamic_cast<SEQ_GUI*>(p); s && &s->module->pulse == input->source)
            return p;
    }
    return nullptr;
}

// This member and the similar ones below share one body, because write_links_line works out the
// kind from the panel itself. They keep one signature so that write_links can hold them in a
// table.
int GENERATOR_GUI::treat_link_VCO(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_VCF(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_VCA(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_SAMPLER(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_MIXER(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_BASIC_OPERATION(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_VARIABLE(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_VALEUR(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

int GENERATOR_GUI::treat_link_SOUND_OUTPUT_GUI(OBJET* panel, std::FILE* file)
{
    return write_links_line(*this, panel, file);
}

void for_each_link(const GENERATOR_GUI& scene, OBJET* panel, const LinkVisitor& visit)
{
    PortWalker ports(scene, visit);
    walk_ports(ports, panel, shown_by(panel).kind);
}

namespace {

// The links lines of the panels, last panel first.
void write_links(GENERATOR_GUI& scene, const PanelList& panels, std::FILE* file)
{
    // Kinds missing from this table, such as keyboards and constants, get no line from the loop.
    // Effects are missing too: their lines come from save_effect_links, after those of the panels.
    static const struct {
        Kind kind;
        int (GENERATOR_GUI::*write)(OBJET*, std::FILE*);
    } writers[] = {{Kind::vco, &GENERATOR_GUI::treat_link_VCO},
                   {Kind::vcf, &GENERATOR_GUI::treat_link_VCF},
                   {Kind::vca, &GENERATOR_GUI::treat_link_VCA},
                   {Kind::sampler, &GENERATOR_GUI::treat_link_SAMPLER},
                   {Kind::mixer, &GENERATOR_GUI::treat_link_MIXER},
                   {Kind::operation, &GENERATOR_GUI::treat_link_BASIC_OPERATION},
                   {Kind::variable, &GENERATOR_GUI::treat_link_VARIABLE},
                   {Kind::valeur, &GENERATOR_GUI::treat_link_VALEUR},
                   {Kind::output, &GENERATOR_GUI::treat_link_SOUND_OUTPUT_GUI}};
    // build_scene inserts new panels at the front, so going backwards gives the lines in the order
    // the panels were made. Sources are looked up in scene.panels, whichever list is passed here.
    for (auto p = panels.rbegin(); p != panels.rend(); ++p) {
        const Kind kind = shown_by(*p).kind;
        for (const auto& w : writers)
            if (w.kind == kind)
                (scene.*w.write)(*p, file);
    }
    scene.module->save_effect_links(file);
}

} // namespace

int write_patch_file(GENERATOR_GUI& scene, const PanelList& panels, std::FILE* file)
{
    // Both sections are complete in memory before anything goes to the file. patch_path must still
    // name the file the patch was read from at this point, as lay_out_patch takes the order and
    // the comments from there.
    const std::vector<std::string> links = lines_written([&](std::FILE* f) { write_links(scene, panels, f); });
    const std::string text = lay_out_patch(scene.module->patch_path, object_lines(*scene.module), links);
    return std::fputs(text.c_str(), file) >= 0 ? 1 : 0;
}

SaveOutcome save_patch_as(GENERATOR_GUI& scene, const std::string& typed, bool overwrite)
{
    const std::string name = trimmed(typed);
    const std::string refusal = name_refusal(name);
    if (!refusal.empty())
        return {SaveOutcome::refused, refusal};
    const std::string path = "ZSY/" + name;
    std::error_code error;
    // A failing check counts as not existing, since the error code is not looked at, and the save
    // then goes on.
    if (!overwrite && std::filesystem::exists(path, error))
        return {SaveOutcome::exists, path + " exists already"};
    std::vector<std::string> partitions;
    std::string failure;
    // Runs before the patch text is made, so that the object lines can name the partition files
    // written here. A failure stops the save before the patch file is touched.
    if (!save_steps(*scene.module, name, partitions, failure))
        return {SaveOutcome::failed, failure};
    // patch_path changes only after this succeeds: write_patch_file still needs the old path, and
    // after a failed write the patch keeps its former file.
    if (!replace_file(path.c_str(), [&](std::FILE* file) { return write_patch_file(scene, scene.panels, file) == 1; }))
        return {SaveOutcome::failed, "Cannot write [" + path + "]: " + std::strerror(errno) + "; nothing saved"};
    // The patch is now this file: a later save keeps its comments from here.
    copy_name(scene.module->patch_path, path.c_str());
    // Two partition files give "Saved ZSY/a.zsy, steps in PARTITIONS/a_s1.PAR,
    // PARTITIONS/a_s2.PAR". Comparing with the first path is enough to choose the separator, as
    // own_partition never gives the same path twice in one save.
    std::string message = "Saved " + path;
    for (const std::string& p : partitions)
        message += (p == partitions.front() ? ", steps in " : ", ") + p;
    return {SaveOutcome::saved, message};
}

int SAVE_ZSY(GENERATOR_GUI& scene, PanelList)
{
    clear_and_list_patches();
    std::printf("Save - Entrez le nom du fichier :");
    // The prompt has no line end, so without the flush it could stay in the buffer while the
    // program waits for input.
    std::fflush(stdout);
    std::string word;
    if (!read_terminal_word(word)) {
        std::printf("Non de fichier NULL!\n");
        return 0;
    }
    // Overwriting is allowed here without asking, so an existing patch of that name is replaced.
    const SaveOutcome outcome = save_patch_as(scene, word, true);
    std::printf("%s\n", outcome.message.c_str());
    return outcome.result == SaveOutcome::saved ? 1 : 0;
}
