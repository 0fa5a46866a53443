// Patch editor: a panel's question for a name, answered in the window's text field as `S` is.
#pragma once

#include <functional>
#include <string>

struct NameQuestion {
    std::string prompt;  // what the field is for, shown before the text
    std::string text;    // the field's text when it opens
    // Given the text on Enter; returns the line that tells the person what came of it.
    std::function<std::string(const std::string&)> answer;
    // The file the answer to a text would write over, asked about first; empty when it would replace none.
    std::function<std::string(const std::string&)> replaced = nullptr;
};

// A panel asks; the window opens its field for the oldest question while no other is open.
void ask_in_window(NameQuestion question);
// The oldest question not yet taken; false when there is none.
bool take_question(NameQuestion& question);
