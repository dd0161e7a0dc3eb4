#ifndef CAMERA_LISTING_H_INCLUDED
#define CAMERA_LISTING_H_INCLUDED

namespace Tessivar::DeviceManager
{

class wxCameraCollection;

// The kit's reports kept since the last listing of the cameras become the
// reports of the listing just made (wxCameraMan::GetReports).
void CloseCameraListing() noexcept;
// While aside, the kit's reports are printed but not kept for the listing.
void SetReportsAside(bool aside) noexcept;
// Notes, from the collection about to be dropped, the cameras whose
// devices went, for the next choice to name; never throws.
void NoteGoneCameras(wxCameraCollection &cameras) noexcept;

}

#endif
