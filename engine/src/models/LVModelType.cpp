/*
 * Supplies the model's type handle: NTypeDefine gets a record with static lifetime, the base type
 * and the offset of the native part within the object.
 */
#include <Lumivane.h>
#include <NTypeDefinition.h>

#include "models/LVModel.h"

namespace
{

using Tessivar::Internal::NNativeObject;
using Tessivar::Internal::NNativeObjectInstance;

::NType modelTypeRecord;

}

HNType LVModelTypeOf(void) noexcept
{
	using Tessivar::Lumivane::Internal::LVModel;
	return NTypeDefine<NNativeObjectInstance<LVModel>, NNativeObjectInstance<NNativeObject>>(modelTypeRecord,
		{.pModuleOf = LumivaneModuleOf, .pBaseTypeOf = NNativeObjectTypeOf, .szName = u"LVModel",
			.nativeOffset = NNativeObject::NativeOffset()});
}
