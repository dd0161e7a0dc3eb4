#ifndef N_ROW_CHECK_H_INCLUDED
#define N_ROW_CHECK_H_INCLUDED

// The argument order shared by the row and buffer functions: the source is
// tested before the destination, and an empty row accepts NULL pointers.

#include <NCheck.h>

#define N_CHECK_ROWS(pDstRow, pSrcRow, length) \
	do \
	{ \
		if ((length) <= 0) return N_OK; \
		N_CHECK_NULL(pSrcRow); \
		N_CHECK_NULL(pDstRow); \
	} while (0)

#endif
