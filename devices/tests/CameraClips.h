#ifndef DEVICES_CAMERA_CLIPS_H_INCLUDED
#define DEVICES_CAMERA_CLIPS_H_INCLUDED

// The clips that the tables of program endings give their cameras, made by
// ffmpeg in a folder of the test program's: clip.avi (ten 64x48 pictures)
// for the media module's file camera, clip.mpjpeg (24 96x64 JPEG pictures
// as a multipart stream) for the scripted MOBOTIX camera.

#include <filesystem>
#include <string>
#include <vector>

namespace CameraClips
{

// The commands that make them; each must end with status 0.
inline std::vector<std::string> Commands(const std::filesystem::path &folder)
{
	return {"ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v rawvideo -pix_fmt bgr24 " +
			(folder / "clip.avi").string(),
		"ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 24 -pix_fmt yuvj420p -f mpjpeg " +
			(folder / "clip.mpjpeg").string()};
}

}

#endif
