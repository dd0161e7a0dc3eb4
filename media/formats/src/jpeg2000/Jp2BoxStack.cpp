/*
 * Defines the JP2 signature bytes and creates and frees the stack of OpenBox records.
 */
#include "jpeg2000/Jp2Boxes.h"

#include "MediaCheck.h"

namespace Jp2
{

const NByte signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

NResult InitBoxStack(NDeque &stack) noexcept
{
	return NPassError(NDequeInit(&stack, sizeof(OpenBox)));
}

void DisposeBoxStack(NDeque &stack) noexcept
{
	NDequeDispose(&stack);
}

}
