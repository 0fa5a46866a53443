// Remote control: the eight-button front panel that the port word drives.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// Written by connection threads, read by the control loop.
extern std::atomic<int> PORT_A;

extern int toggle_BUTTON_1, toggle_BUTTON_2, toggle_BUTTON_3, toggle_BUTTON_4;
extern float toggle_BUTTON_1_time, toggle_BUTTON_2_time, toggle_BUTTON_3_time, toggle_BUTTON_4_time;
extern int nr_type_instru;
extern int nr_vco_selected, nr_vca_selected, nr_seq_selected, nr_pcf_selected, nr_sampler_selected;
extern int num_fct_vca;
extern int num_fct_pcf;
extern int num_step_seq;
extern int nr_type_onde;
extern int counter_1, counter_2, counter_3, counter_4;

// The start-up state of the panel: buttons up, counters and selections at 0.
void reset_front_panel();

// One control tick: samples PORT_A once and edits the selected module of gen; 1 when anything acted.
int Exec_Remote_Order();

// 25 ticks a second: a held button repeats briskly without racing away.
constexpr std::chrono::milliseconds kControlTick{40};

// Calls Exec_Remote_Order every kControlTick on a thread of its own for as long as it lives.
class CONTROL_LOOP {
public:
    CONTROL_LOOP();
    ~CONTROL_LOOP();
    CONTROL_LOOP(const CONTROL_LOOP&) = delete;
    CONTROL_LOOP& operator=(const CONTROL_LOOP&) = delete;

private:
    void run();

    std::atomic<bool> running{true};
    std::thread ticker;
};
