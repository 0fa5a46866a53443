// Patch files: the links section's rules for one port, as an editor asks them while it rewires a patch.
#pragma once

#include <functional>
#include <string>
#include <vector>

class GENERATOR;
class INPUT;
class OUTPUT;

// The word of a module that says where one of its ports reads; exactly one is set.
struct PORT_REF {
    const float** value;
    INPUT** held; // a port held by pointer, null until first connected
    int** gate;
    const int** sync;
};

enum class PortSignal { Sample, Gate, Sync };

// A port of a named module and the word a named source gives it, by the reader's rules; `refusal` says
// in one sentence why not, and is empty when the port takes the source.
struct BINDING {
    PORT_REF port{};
    PortSignal signal = PortSignal::Sample;
    void* word = nullptr;
    std::string refusal;
};
// With a null source only the port is looked up.
BINDING find_binding(GENERATOR& patch, const char* target, const char* port, const char* source);

// Every port of every module the links section can connect, by module and port name.
using PortVisitor = std::function<void(const char* module, const char* port, PortSignal, const PORT_REF&)>;
void for_each_port(GENERATOR& patch, const PortVisitor& visit);

// The port names of the kind a module's name holds, in the links table's order.
std::vector<std::string> port_names(const char* module);

// The outputs a mixer's ADD_CHANELL=source would add channels of; empty, with the reason, when none.
std::vector<OUTPUT*> channel_sources(GENERATOR& patch, const char* mixer, const char* source, std::string& refusal);
