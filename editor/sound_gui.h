// Patch editor: the panels of oscillators, envelope amplifiers, filters and samplers.
#pragma once

#include "editor/panel_kit.h"

class VCO;
class VCA;
class PCF;
class SAMPLER;

class VCO_GUI : public OBJET {
public:
    VCO_GUI(VCO* module, int x, int y, const char* name);
    int evolue() override;
    VCO* module;

private:
    // Brings the readouts and the waveform display in line with the module.
    void refresh();
};

class VCA_GUI : public OBJET {
public:
    VCA_GUI(VCA* module, int x, int y, const char* name);
    int evolue() override;
    VCA* module;

private:
    void refresh();
};

class VCF_GUI : public OBJET {
public:
    VCF_GUI(PCF* module, int x, int y, const char* name);
    int evolue() override;
    PCF* module;

private:
    void refresh();
};

class SAMPLER_GUI : public OBJET {
public:
    SAMPLER_GUI(SAMPLER* module, int x, int y, const char* name);
    int evolue() override;
    int toggle_view_mode(int mode) override;
    using OBJET::Draw_Scene;
    // Draws the panel and, in the full front view, the sample's waveform.
    void Draw_Scene(SDL_Surface* surface);
    SAMPLER* module;
    ChildList mini_view;
    // Shows one of the three views and redraws the panel.
    void show_view(ChildList& list, int mode);

private:
    void refresh();
    void step_file(bool next);
};
