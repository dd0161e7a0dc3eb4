#ifndef N_DIRECT_SHOW_RENDERERS_H_INCLUDED
#define N_DIRECT_SHOW_RENDERERS_H_INCLUDED

#include "DirectShowSamplers.h"

// The renderer a graph's stream ends in: the real-time one schedules
// samples on the graph's clock and drops late ones; the sequence one
// renders each sample as it arrives.  Returned with one reference.
NResult DirectShowSequenceRendererCreate(DirectShowSamplerBase *pSampler, IBaseFilter **ppRenderer);
NResult DirectShowRealtimeRendererCreate(DirectShowSamplerBase *pSampler, IBaseFilter **ppRenderer);
NResult DirectShowRendererCreate(DirectShowSamplerBase *pSampler, NBool realTime, IBaseFilter **ppRenderer);

#endif
