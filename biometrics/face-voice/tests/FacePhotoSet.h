#ifndef FACE_PHOTO_SET_H_INCLUDED
#define FACE_PHOTO_SET_H_INCLUDED

// The frontal-face photos that tools/face_photo_set.py writes (its "test"
// part, kept out of the calibration), and the counts of faces found and
// false detections by the face extractor at its defaults and by OpenCV's
// Haar and LBP frontal-face cascades on them, with the rules of
// tools/face_calibration.py.  Shared by the detection test and benchmark.

#include <NCore.h>
#include <NImage.h>
#include <NLExtractor.h>
#include <NMemory.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/objdetect.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace FacePhotoSet
{

const char *const haarXml = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
const char *const lbpXml = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml";
// The extractor's smallest window at its default MinIod; OpenCV looks for
// nothing smaller either, with its own default steps.
constexpr int smallest = 96;
constexpr double scaleFactor = 1.1;
constexpr int minNeighbors = 3;

struct Box
{
	double x, y, w, h;
};

struct Photo
{
	std::string name;
	std::string kind;  // original, tight_crop, low-key, ...
	cv::Mat gray;
	std::vector<Box> faces;
};

// Writes the held-out part into `folder` (every `every`-th source of it)
// and reads it back.
inline std::vector<Photo> Load(const std::string &sourceDir, const std::string &folder, int every = 1)
{
	const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	const std::string command = std::string(python) + " " + sourceDir + "/biometrics/face-voice/tools/face_photo_set.py test " +
		folder + " " + std::to_string(every);
	if (std::system(command.c_str()) != 0) throw std::runtime_error("face_photo_set.py failed");
	std::ifstream truth(folder + "/truth.txt");
	std::vector<Photo> photos;
	for (std::string line; std::getline(truth, line);)
	{
		std::istringstream in(line);
		Photo photo;
		in >> photo.name >> photo.kind;
		for (Box b; in >> b.x >> b.y >> b.w >> b.h;) photo.faces.push_back(b);
		photo.gray = cv::imread(folder + "/" + photo.name, cv::IMREAD_GRAYSCALE);
		if (photo.gray.empty()) throw std::runtime_error("cannot read " + photo.name);
		photos.push_back(std::move(photo));
	}
	return photos;
}

// A detected window lies on a face when the centres are within 0.35 of the
// face's width and the widths within a factor of 2.
inline bool Matches(const Box &window, const Box &face)
{
	const double dx = window.x + window.w / 2 - (face.x + face.w / 2);
	const double dy = window.y + window.h / 2 - (face.y + face.h / 2);
	return std::fabs(dx) <= 0.35 * face.w && std::fabs(dy) <= 0.35 * face.w && window.w >= 0.5 * face.w
		&& window.w <= 2.0 * face.w;
}

inline bool Findable(const Box &face)
{
	return face.w >= smallest;
}

// The scan window around an extractor face box (its middle two thirds).
inline Box WindowOf(const DetectedFace &face)
{
	const double side = face.Width * 1.5;
	return {face.X + face.Width / 2.0 - side / 2, face.Y + face.Height / 2.0 - side / 2, side, side};
}

struct Counts
{
	int faces = 0, found = 0, falseDetections = 0;
};

inline void Add(Counts &counts, const Photo &photo, const std::vector<Box> &windows)
{
	for (const Box &face : photo.faces)
	{
		if (!Findable(face)) continue;
		++counts.faces;
		for (const Box &w : windows)
		{
			if (Matches(w, face))
			{
				++counts.found;
				break;
			}
		}
	}
	for (const Box &w : windows)
	{
		bool onFace = false;
		for (const Box &face : photo.faces) onFace = onFace || Matches(w, face);
		counts.falseDetections += onFace ? 0 : 1;
	}
}

// The photo as a kit image over the matrix's pixels.
inline HNImage Wrap(const Photo &photo)
{
	HNImage hImage = nullptr;
	const cv::Mat &m = photo.gray;
	if (NImageCreateWrapper(npfGrayscale, static_cast<NUInt32>(m.cols), static_cast<NUInt32>(m.rows), m.step[0],
			m.data, m.step[0] * m.rows, NFalse, 0, &hImage) < 0)
		throw std::runtime_error("image");
	return hImage;
}

// Every face the extractor reports, as windows.
inline std::vector<Box> KitWindows(HNLExtractor hExtractor, const Photo &photo)
{
	HNImage hImage = Wrap(photo);
	NInt32 count = 0;
	DetectedFace *pFaces = nullptr;
	const NResult result = NLExtractorDetectFaces(hExtractor, hImage, &count, &pFaces);
	NObjectFree(hImage);
	if (result < 0) throw std::runtime_error("detection");
	std::vector<Box> windows;
	for (NInt32 i = 0; i < count; ++i) windows.push_back(WindowOf(pFaces[i]));
	NFree(pFaces);
	return windows;
}

inline std::vector<Box> OpenCvWindows(cv::CascadeClassifier &cascade, const Photo &photo)
{
	std::vector<cv::Rect> found;
	cascade.detectMultiScale(photo.gray, found, scaleFactor, minNeighbors, 0, cv::Size(smallest, smallest));
	std::vector<Box> windows;
	for (const cv::Rect &r : found) windows.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
	return windows;
}

} // namespace FacePhotoSet

#endif
