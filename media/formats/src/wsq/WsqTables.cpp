/*
 * Sets up an empty Tables and later releases the record it owns.
 */
#include "wsq/WsqTables.h"

#include <NObject.h>

#include <string.h>

namespace Wsq
{

NResult InitTables(Tables &tables) noexcept
{
	// Must precede the create, since clearing afterwards would lose the new handle.
	memset(&tables, 0, sizeof(tables));
	return NistComCreate(0, &tables.hNistCom);
}

void DisposeTables(Tables &tables) noexcept
{
	NObjectFree(tables.hNistCom);
	tables.hNistCom = nullptr;
}

}
