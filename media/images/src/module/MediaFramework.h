#ifndef N_MEDIA_FRAMEWORK_H_INCLUDED
#define N_MEDIA_FRAMEWORK_H_INCLUDED

// What the media module's deferred init and uninit call of the media
// sources: the media framework and the list of open media readers.

#include <NTypes.h>

NResult NMediaFrameworkInit() noexcept;
void NMediaFrameworkUninit() noexcept;
NResult NMediaReaderRegistryInit() noexcept;
void NMediaReaderRegistryUninit() noexcept;

// Whether the media framework is set up; image work never sets it up.
bool NMediaFrameworkIsUp() noexcept;

#endif
