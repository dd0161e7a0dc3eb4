#ifndef N_KIT_COMPRESSORS_H_INCLUDED
#define N_KIT_COMPRESSORS_H_INCLUDED

// The video compressors the media library offers to AVI files: "MJPG",
// one JPEG from the kit's JPEG writer per frame.

// Installs them once per process; before any compressor is chosen or opened.
void NKitCompressorsInstall() noexcept;

#endif
