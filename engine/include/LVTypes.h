#ifndef LV_TYPES_H_INCLUDED
#define LV_TYPES_H_INCLUDED

/* Handles and plain records of the engine's handle API. */

#include <NTypes.h>

typedef HNObject HLVEngine;
typedef HNObject HLVModel;
typedef HNObject HLVShape;
typedef HNObject HLVRecognitionDetails;

/* A point in image pixel coordinates. */
typedef struct NPointD_
{
	NDouble X;
	NDouble Y;
} NPointD;

/* The width and height of the images the engine expects, in pixels. */
typedef struct LVSize_
{
	NInt32 Width;
	NInt32 Height;
} LVSize;

#endif
