#include "remote/front_panel.h"

std::atomic<int> PORT_A{0};

int nr_vco_selected = 0;
int nr_vca_selected = 0;
int toggle_BUTTON_1 = 0, toggle_BUTTON_2 = 0, toggle_BUTTON_3 = 0, toggle_BUTTON_4 = 0;
float toggle_BUTTON_1_time = 0.0f, toggle_BUTTON_2_time = 0.0f, toggle_BUTTON_3_time = 0.0f,
      toggle_BUTTON_4_time = 0.0f;

void reset_front_panel()
{
    PORT_A.store(0, std::memory_order_relaxed);
    nr_vco_selected = 0;
    nr_vca_selected = 0;
    toggle_BUTTON_1 = toggle_BUTTON_2 = toggle_BUTTON_3 = toggle_BUTTON_4 = 0;
    toggle_BUTTON_1_time = toggle_BUTTON_2_time = toggle_BUTTON_3_time = toggle_BUTTON_4_time = 0.0f;
}
