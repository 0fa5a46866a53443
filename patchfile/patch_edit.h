// Patch files: a loaded patch changed one step at a time by names, as the reader's rules allow, every step undoable.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class GENERATOR;
class PLAN_SLOT;

// One step made, and what undoing it takes.
class PATCH_STEP {
public:
    virtual ~PATCH_STEP() = default;
    // Makes the step, or undoes it when it is made.
    virtual void toggle(GENERATOR& patch, PLAN_SLOT& slot) = 0;
};

// The steps of a session on one patch. Rewiring steps are heard at once while the slot plays the patch
// (PLAN_SLOT::change); a removed module lives on with its step, which may bring it back.
class PATCH_EDIT {
public:
    PATCH_EDIT(GENERATOR& patch, PLAN_SLOT& slot);
    ~PATCH_EDIT();
    PATCH_EDIT(const PATCH_EDIT&) = delete;
    PATCH_EDIT& operator=(const PATCH_EDIT&) = delete;

    // Each step returns "" once made, or one sentence that says why it was refused, the patch unchanged.
    // Feeds `port` of `target` from `source`, replacing what fed it.
    std::string connect(const std::string& target, const std::string& port, const std::string& source);
    // Unplugs a port; a mixer's channel ("CHANNEL_07") goes, and the channels after it move up.
    std::string disconnect(const std::string& target, const std::string& port);
    std::string add_channel(const std::string& mixer, const std::string& source);
    // A module of the kind (a word of module_kinds()) with the kind's defaults, or with the fields of an object
    // line given in `fields` ("FILE=ZSY/vca.zsy;"); its new name goes in `name`.
    std::string add_module(const std::string& kind, std::string& name, const std::string& fields = "-;");
    // The module, and every connection to or from it (mixer channels as unplugged).
    std::string remove_module(const std::string& name);
    // A knob's field; `continues` merges it into the step before when that set the same field (one drag).
    void set_field(float& field, float value, bool continues = false);
    void set_field(int& field, int value, bool continues = false);

    // Steps made so far; the steps made since such a count are joined into one, undone and redone together
    // (a plug moved from one input to another).
    std::size_t made() const { return done.size(); }
    void join_since(std::size_t made_before);
    bool undo();
    bool redo();
    // Drops every step: the patch was loaded again and its old modules are gone.
    void forget();

private:
    void push(std::unique_ptr<PATCH_STEP> step);
    template <class T>
    void set(T& field, T value, bool continues);

    GENERATOR& patch;
    PLAN_SLOT& slot;
    std::vector<std::unique_ptr<PATCH_STEP>> done;
    std::vector<std::unique_ptr<PATCH_STEP>> undone;
};

// The module's name that its kind's word would make next in the patch: "VCO_3", "SOUND_OUTPUT_1".
std::string fresh_name(const GENERATOR& patch, const std::string& kind);
