/*
 * Reads and writes the text file beside a patch that ties MIDI controllers to module knobs, one
 * binding a line. Each line is split into words, checked, and either added to the result or
 * reported with its path and number, so a bad line costs only itself. The writer produces the same
 * layout the parser reads.
 */
#include "host/midi_bindings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Controllers from 120 up are MIDI's channel mode messages, such as all notes off.
constexpr int kLastController = 119;

bool is_name(const std::string& word)
{
    // Accepts printable ASCII other than the space and the three marks. Taking the character as
    // unsigned makes bytes from 0x80 up fail the upper limit instead of turning negative.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return c > ' ' && c < 0x7F && c != ';' && c != '=' && c != '#';
    });
}

// The controller number of a word of digits only, or -1.
int controller_of(const std::string& word)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // At most three digits, so std::stoi cannot overflow; "007" is controller 7 and "120" gives
    // -1.
    if (word.empty() || word.size() > 3 || !std::all_of(word.begin(), word.end(), digit))
        return -1;
    const int n = std::stoi(word);
    return n <= kLastController ? n : -1;
}

// Why a line is no binding, or null for one that is.
const char* fault(const std::vector<std::string>& words, MIDI_BINDING* binding)
{
    if (words.size() != 3)
        return "is not CONTROLLER MODULE KNOB";
    // Fields are filled as the checks go, so after a fault the binding may be half set and the
    // caller drops it.
    binding->controller = controller_of(words[0]);
    if (binding->controller < 0)
        return "names no controller 0 to 119";
    if (!is_name(words[1]) || !is_name(words[2]))
        return "has a name with a character a patch file's names cannot hold";
    binding->module = words[1];
    binding->knob = words[2];
    return nullptr;
}

} // namespace

std::vector<MIDI_BINDING> parse_midi_bindings(const std::string& text, const std::string& path,
                                              std::vector<std::string>* messages)
{
    std::vector<MIDI_BINDING> bindings;
    // Runs parallel to `bindings`: the line each one came from, for the duplicate message.
    std::vector<int> lines;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream split(line);
        const std::vector<std::string> words{std::istream_iterator<std::string>(split),
                                             std::istream_iterator<std::string>()};
        // A # opens a comment only at the first word: "7 osc cutoff # main" has five words and is
        // reported.
        if (words.empty() || words[0][0] == '#')
            continue;
        MIDI_BINDING binding{};
        std::string why;
        if (const char* f = fault(words, &binding)) {
            why = f;
        } else {
            // A knob takes one controller and the first line wins, but one controller may drive
            // several knobs.
            const auto same = std::find_if(bindings.begin(), bindings.end(), [&](const MIDI_BINDING& b) {
                return b.module == binding.module && b.knob == binding.knob;
            });
            if (same == bindings.end()) {
                bindings.push_back(binding);
                lines.push_back(number);
                continue;
            }
            why = "binds a knob line " + std::to_string(lines[same - bindings.begin()]) + " binds already";
        }
        messages->push_back(path + ":" + std::to_string(number) + ": [" + line + "] " + why);
    }
    return bindings;
}

std::vector<MIDI_BINDING> read_midi_bindings(const std::string& patch_path, std::vector<std::string>* messages)
{
    // The suffix is appended to the full name: "a.txt" looks for "a.txt.midi". If that file cannot
    // be opened there are no bindings and no message.
    const std::string path = patch_path + ".midi";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse_midi_bindings(text, path, messages);
}

std::string format_midi_bindings(const std::vector<MIDI_BINDING>& bindings)
{
    // The parser skips this heading because of its #. Names are written unchecked, so one with a
    // space would not read back as a binding.
    std::string text = "# MIDI controller, module, knob: one binding a line\n";
    for (const MIDI_BINDING& b : bindings)
        text += std::to_string(b.controller) + " " + b.module + " " + b.knob + "\n";
    return text;
}
