#ifndef N_SOCKET_OBJECT_H_INCLUDED
#define N_SOCKET_OBJECT_H_INCLUDED

#include <NObject.h>
#include <NSockets.h>

#include <atomic>

struct NSocketInstance
{
	NObject object;
	NInt32 descriptor; // -1 while the instance holds no platform socket
	NInt32 platformFamily;
	NInt32 addressFamily;
	NInt32 type;
	NInt32 protocol;
	// Atomic: a shutdown may come from another thread while one receives.
	std::atomic<NBool> connected;
	std::atomic<NBool> listening;
};

inline NSocketInstance *NSocketOf(HNSocket hSocket) noexcept
{
	return reinterpret_cast<NSocketInstance *>(hSocket);
}

// Creates an instance holding no platform socket yet; *phSocket is NULL on
// failure.
NResult NSocketCreateInstance(NAddressFamily addressFamily, NSocketType type, NInt protocol,
	HNSocket *phSocket) noexcept;

// Shuts both directions of a connected or listening socket and clears both
// flags whatever happens; returns the platform's failure.
NResult NSocketShutdownInstance(NSocketInstance *pSocket) noexcept;

#endif
