#ifndef DEVICES_CAMERA_CLIPS_H_INCLUDED
#define DEVICES_CAMERA_CLIPS_H_INCLUDED

// The clips that the tables of program endings give their cameras, made by
// ffmpeg in a folder of the test program's: clip.avi (ten 64x48 pictures)
// for the media module's file camera, clip.mpjpeg (24 96x64 JPEG pictures
// as a multipart stream) for the scripted MOBOTIX camera.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace CameraClips
{

// Makes the folder and the clips in it: "" once done, else the command
// that failed.
inline std::string Make(const std::filesystem::path &folder)
{
	std::filesystem::create_directories(folder);
	const std::string commands[] = {
		"ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v rawvideo -pix_fmt bgr24 " +
			(folder / "clip.avi").string(),
		"ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 24 -pix_fmt yuvj420p -f mpjpeg " +
			(folder / "clip.mpjpeg").string()};
	for (const std::string &command : commands)
		if (std::system(command.c_str()) != 0) return command;
	return "";
}

}

#endif
