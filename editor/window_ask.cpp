/*
 * Keeps the panels' questions in a first-in, first-out queue: ask_in_window adds at the back, and
 * take_question moves the oldest out, leaving its argument untouched when none waits.
 */
#include "editor/window_ask.h"

#include <deque>
#include <utility>

namespace {

std::deque<NameQuestion>& questions()
{
    static std::deque<NameQuestion> waiting;
    return waiting;
}

} // namespace

void ask_in_window(NameQuestion question) { questions().push_back(std::move(question)); }

bool take_question(NameQuestion& question)
{
    if (questions().empty())
        return false;
    question = std::move(questions().front());
    questions().pop_front();
    return true;
}
