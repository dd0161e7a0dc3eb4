#include <Lumivane.h>
#include <NTypeDefinition.h>

#include "shapes/LVShape.h"

namespace
{

using Tessivar::Internal::NNativeObject;
using Tessivar::Internal::NNativeObjectInstance;

::NType shapeTypeRecord;

}

// Registered on first use under the engine's module; the shape's clone,
// free and create operations are the native object's, which reach the
// class through the handle.
HNType LVShapeTypeOf(void) noexcept
{
	using Tessivar::Lumivane::Internal::LVShape;
	return NTypeDefine<NNativeObjectInstance<LVShape>, NNativeObjectInstance<NNativeObject>>(shapeTypeRecord,
		{.pModuleOf = LumivaneModuleOf, .pBaseTypeOf = NNativeObjectTypeOf, .szName = u"LVShape",
			.nativeOffset = NNativeObject::NativeOffset()});
}
