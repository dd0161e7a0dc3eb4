#ifndef PVAPI_PNG_FRAMES_H_INCLUDED
#define PVAPI_PNG_FRAMES_H_INCLUDED

// Frames a simulated camera takes from PNG files instead of its pattern.

#include <cstdint>
#include <string>
#include <vector>

namespace PvSimulation
{

// One picture as 16-bit red, green and blue samples, row after row (an 8-bit
// sample v is v * 257).
struct Picture
{
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<uint16_t> rgb;
};

// Reads a PNG of any colour type and depth; throws std::runtime_error with
// the path when the file is missing or not a PNG.
Picture ReadPng(const std::string &path);

// The value of channel c of pixel i in a format of one or three channels:
// grey pictures keep their value, colour ones give their Rec. 601 luma.
uint16_t Sample(const Picture &picture, size_t i, unsigned channels, unsigned c);

}

#endif
