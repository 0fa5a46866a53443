// Patch editor: the panels of values, operations, keyboards, mixers and sound outputs.
#pragma once

#include <vector>

#include "editor/panel_kit.h"

// Forward declarations are enough here because the panels hold only pointers to the modules, so
// this header doesn't pull in the engine's own headers.
class SOUND_OUTPUT;
class VALEUR;
class CONSTANTE;
class VARIABLE;
class BASIC_OPERATION;
class KEYBOARD;
class MIXER;

// The panel points at its module without owning it: no destructor here deletes it.
// GENERATOR::clear_ZSY deletes the sound outputs in its list, so a panel kept past that call would
// hold a dangling pointer.
class SOUND_OUTPUT_GUI : public OBJET {
public:
    SOUND_OUTPUT_GUI(SOUND_OUTPUT* module, int x, int y, const char* name);
    int evolue() override;
    SOUND_OUTPUT* module;
};

class VALEUR_GUI : public OBJET {
public:
    VALEUR_GUI(VALEUR* module, int x, int y, const char* name);
    int evolue() override;
    VALEUR* module;
};

class CONSTANTE_GUI : public OBJET {
public:
    CONSTANTE_GUI(CONSTANTE* module, int x, int y, const char* name);
    int evolue() override;
    CONSTANTE* module;
};

class VARIABLE_GUI : public OBJET {
public:
    VARIABLE_GUI(VARIABLE* module, int x, int y, const char* name);
    int evolue() override;
    VARIABLE* module;
};

// Unlike the value panels above, this one has a private step of its own, show_type, beside the
// constructor and evolue.
class BASIC_OPERATION_GUI : public OBJET {
public:
    BASIC_OPERATION_GUI(BASIC_OPERATION* module, int x, int y, const char* name);
    int evolue() override;
    BASIC_OPERATION* module;

private:
    void show_type();
};

class KEYBOARD_GUI : public OBJET {
public:
    KEYBOARD_GUI(KEYBOARD* module, int x, int y, const char* name);
    int evolue() override;
    KEYBOARD* module;
};

class MIXER_GUI : public OBJET {
public:
    MIXER_GUI(MIXER* module, int x, int y, const char* name);
    int evolue() override;
    MIXER* module;

private:
    // A channel's widgets, found once: the panel steps all of them in every frame.
    struct Strip {
        SLIDER* knob;
        LABEL* level;
        BUTTON* mute;
        int digits;
    };
    void add_strip(int c, int r);
    // Held by value, but a Strip carries only pointers to its widgets, so growth of the vector
    // copies the pointers and leaves the widgets where they are.
    std::vector<Strip> strips;
};
