#ifndef LV_MEDIA_HPP_INCLUDED
#define LV_MEDIA_HPP_INCLUDED

// What the extractors take their pixels from: an image ("SIM") or an image
// with a mask of the same size ("SIA"; mask bytes not 0 are inside).  The
// extractors tell the two kinds apart by the tag letters alone.

#include <LVObject.hpp>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

class IMedia : public LVObjectWithoutBlob
{
public:
	// A header over the media's image, pixels not copied: valid while the
	// media object and its image live.
	virtual void GetImageAsCvImage(cv::Mat *pHeader) const = 0;
	// The same over the mask; only media of the kind "SIA" have one.
	virtual void GetMaskAsCvImage(cv::Mat *pHeader) const = 0;

protected:
	using LVObjectWithoutBlob::LVObjectWithoutBlob;
};

}

#endif
