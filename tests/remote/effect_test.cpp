#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/shared_field.h"
#include "engine/vco.h"
#include "host/wave_viewer.h"
#include "loopback.h"
#include "remote/front_panel.h"
#include "remote/remote_server.h"

namespace {

constexpr int kEffectPort = 22707;

} // namespace

// The whole road in one process: a client holds button 1 while the patch plays and the pitch rises.
TEST(RemoteEffect, HeldButtonRaisesTheOscillatorWhilePlaying)
{
    GENERATOR patch("tests/host/data/tone.zsy");
    ASSERT_EQ(patch.vcos.size(), 1u);
    VCO* osc = patch.vcos.front();
    const float start = osc->freq;
    reset_front_panel();
    gen = &patch;
    publish_patch(&patch);

    setenv("ZSY_REMOTE_PORT", std::to_string(kEffectPort).c_str(), 1);
    open_remote_control();
    {
        CONTROL_LOOP control;
        Client client(kEffectPort);
        ASSERT_EQ(client.receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt);
        client.send("PORTA=1\r\n");
        ASSERT_EQ(client.receive(4), on_wire("0\r\n"));

        // The audio side keeps rendering while the control thread edits the oscillator.
        std::vector<std::int16_t> buffer(2 * 3072);
        EXPECT_TRUE(eventually([&] {
            instrument_callback(nullptr, buffer.data(), 12288, nullptr);
            return load_shared(osc->freq) > 2 * start;
        }));
        client.send("PORTA=0;FINISH\r\n");
        EXPECT_EQ(client.receive(kPrompt.size() + 4), kPrompt + on_wire("1\r\n"));
    }
    CALLBACK_READY.store(0);
    gen = nullptr;
}
