#ifndef N_IMAGE_FORMAT_REGISTRY_H_INCLUDED
#define N_IMAGE_FORMAT_REGISTRY_H_INCLUDED

// The registry of the built-in image formats: built by the media module's
// init (once: a build while it stands does nothing), freed by its uninit.  Each format is its own owner; only the
// registry frees them.

#include <NImageFormat.h>

NResult NImageFormatRegistryInit() noexcept;
NResult NImageFormatRegistryAdd(HNImageFormat hImageFormat) noexcept;
void NImageFormatRegistryFree() noexcept;

#endif
