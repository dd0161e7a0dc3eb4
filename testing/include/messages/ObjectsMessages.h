/*
 * Texts for objects and their types: handle and pointer checks, type registration, and parameter
 * calls made through an object. Handle arguments come with two texts in many cases, one for NULL
 * and one for a handle of the wrong type. Some names, such as PValueIsNull, are also used from
 * here by the parameter, reader and string groups, so renaming them reaches beyond objects.
 */
#ifndef KIT_OBJECTS_MESSAGES_H_INCLUDED
#define KIT_OBJECTS_MESSAGES_H_INCLUDED

namespace KitMessages
{

// Objects and types.
inline constexpr char HTypeIsNull[] = "hType is NULL";
// The doubled word is intended by the pattern: hType is itself a handle whose type can be wrong.
inline constexpr char HTypeTypeIsNotExpected[] = "hType type is not the one that is expected";
inline constexpr char HObjectIsNull[] = "hObject is NULL";
inline constexpr char HObjectTypeIsNotExpected[] = "hObject type is not the one that is expected";
inline constexpr char HOtherTypeIsNull[] = "hOtherType is NULL";
inline constexpr char HOtherTypeTypeIsNotExpected[] = "hOtherType type is not the one that is expected";
inline constexpr char HOtherObjectIsNull[] = "hOtherObject is NULL";
inline constexpr char HOtherObjectTypeIsNotExpected[] = "hOtherObject type is not the one that is expected";
inline constexpr char PValueIsNull[] = "pValue is NULL";
inline constexpr char PhValueIsNull[] = "phValue is NULL";
inline constexpr char PhObjectIsNull[] = "phObject is NULL";
inline constexpr char PhClonedObjectIsNull[] = "phClonedObject is NULL";
inline constexpr char HTypeIsAnAbstractNType[] = "hType is an abstract NType";
// Concerns hOtherObject, not hObject, so the object named is the second one of the call.
inline constexpr char AlreadyHasAnOwner[] = "The specified hOtherObject already has an owner";
inline constexpr char DoesNotSupportCloning[] = "The specified object does not support cloning";
// Files has its own array with this name and text, which hides this one inside that namespace.
inline constexpr char ValueSizeIsInsufficient[] = "valueSize is insufficient";
inline constexpr char PGetStringIsNull[] = "pGetString is NULL";
inline constexpr char PszValueIsNull[] = "pszValue is NULL";

// Type registration.
inline constexpr char ModuleIsNotInitialized[] = "The specified hType module is not initialized";
inline constexpr char IsNotCompatibleWithBase[] = "The specified hType is not compatible with hBaseType";
// For example, a size of 16 with a baseSize of 24. Equal sizes do not fit, so a type may add
// nothing to its base.
inline constexpr char SizeIsLessThanBaseSize[] = "size is less than baseSize";
inline constexpr char InstanceSizeIsLessThanBase[] = "instanceSize is less than baseInstanceSize";
// A chain such as A, B, A would never reach an end when followed from type to base.
inline constexpr char HasItselfInItsBaseChain[] = "The specified hType has itself in its base type chain";
inline constexpr char HasNullBaseType[] = "The specified hType has NULL BaseType";
// Tests against zero rather than against another size, unlike the two comparisons with a base
// above.
inline constexpr char BaseSizeIsNotZero[] = "baseSize is not zero";
inline constexpr char BaseInstanceSizeIsNotZero[] = "baseInstanceSize is not zero";

// Parameter entry points.
inline constexpr char ObjectTypeIsNotHType[] = "The specified hObject type is not hType";
inline constexpr char NoParameters[] = "The specified object type does not support parameters";
// Retrieval and setting have separate texts, so support for one with a part says nothing about the
// other.
inline constexpr char NoGetWithPart[] = "The specified object type does not support parameter retrieval with part";
inline constexpr char NoSetWithPart[] = "The specified object type does not support parameter set with part";
inline constexpr char HDstObjectIsNull[] = "hDstObject is NULL";
inline constexpr char HDstObjectTypeIsNotExpected[] = "hDstObject type is not the one that is expected";
inline constexpr char HSrcObjectIsNull[] = "hSrcObject is NULL";
inline constexpr char HSrcObjectTypeIsNotExpected[] = "hSrcObject type is not the one that is expected";
inline constexpr char DstTypeIsNotHType[] = "The hDstObject type is not hType";
inline constexpr char SrcTypeIsNotHType[] = "The hSrcObject type is not hType";
// Compares the two objects with each other, whereas the two texts above compare one object with
// hType.
inline constexpr char DifferentTypes[] = "hDstObject and hSrcObject have different types";

}

#endif
