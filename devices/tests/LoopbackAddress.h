#ifndef LOOPBACK_ADDRESS_H_INCLUDED
#define LOOPBACK_ADDRESS_H_INCLUDED

// A loopback address of the calling process's own, for a scripted camera
// that must listen on port 80: shards and single-test entries run the same
// tables at once, each in a process of its own.

#include <string>

#include <unistd.h>

inline std::string ProcessLoopbackAddress()
{
	const unsigned pid = static_cast<unsigned>(getpid());
	return "127." + std::to_string(100 + (pid >> 15) % 150) + "." + std::to_string((pid >> 7) & 255) + "." +
		std::to_string(1 + (pid & 127));
}

#endif
