#ifndef CAMERA_LISTING_H_INCLUDED
#define CAMERA_LISTING_H_INCLUDED

namespace Tessivar::DeviceManager
{

// The kit's reports kept since the last listing of the cameras become the
// reports of the listing just made (wxCameraMan::GetReports).
void CloseCameraListing() noexcept;

}

#endif
