#pragma once

#include <thread>

// The first widget that names itself for screen readers connects the program to
// the session bus, and the main thread waits for that handshake. Started once the
// program knows it is the copy that runs, this connects on another thread while
// the main thread reads the database and builds the window, so the widget finds
// the bus ready. Only where the desktop gives the bus's address: without one, no
// thread is started (an empty object), and the toolkit starts a bus itself if it
// needs one. The thread is joined when the returned object goes.
std::jthread ConnectSessionBusAhead();
