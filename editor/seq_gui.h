// Patch editor: the step sequencer's panel, 32 step columns of the current pattern and its pattern controls.
#pragma once

#include <vector>

#include "editor/panel_kit.h"

class SEQUENCER;

class SEQ_GUI : public OBJET {
public:
    SEQ_GUI(SEQUENCER* module, int x, int y, const char* name);
    // Leaves the registry of sequencer panels.
    ~SEQ_GUI() override;
    int evolue() override;
    int toggle_view_mode(int mode) override;

    void refresh_NOTE_value(int step);
    void refresh_OCTAVE_value(int step);
    void refresh_VOL_value(int step);
    void refresh_LENGHT_value(int step);
    void refresh_BYPASS_value(int step);
    void refresh_PATTERNBUTTON();

    SEQUENCER* module;
    int nbr_steps = 32;
    ChildList mini_view;
    // Shows one of the three views and redraws the panel.
    void show_view(ChildList& list, int mode);

private:
    void add_step_column(int i);
    void refresh_all_steps();
    // The partition file the sequencer plays, in every view that has room for it.
    void show_partition();
    void show_digits(int step, int value, const char* tens, const char* units);
    void refresh_knob(int step, float value, const char* knob, const char* label);
    void on_release(const MESSAGE& m);
    void on_step_release(const MESSAGE& m, int f);
    void on_drag(const MESSAGE& m);
    void step_partition(bool next);
    void partition_prompt(bool load);
    std::string partition_answer(bool load, const std::string& name);
    int pattern() const;
};

// The sequencer panels of every scene built, newest first.
extern std::vector<SEQ_GUI*> sequenceurs_gui;

// The panel that edits this sequencer, searched from the last entry; null when none does.
SEQ_GUI* get_sequencer_gui_by_its_parent(const SEQUENCER* sequencer);
