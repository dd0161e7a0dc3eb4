/*
 * Holds the class layer's message texts as compile-time arrays, in char16_t except for the last,
 * so that they compare directly with the std::u16string that KitClassTest::Text makes of an
 * NWString.
 */
#ifndef KIT_CLASS_MESSAGES_H_INCLUDED
#define KIT_CLASS_MESSAGES_H_INCLUDED

namespace KitMessages::Classes
{

// Exceptions.
inline constexpr char16_t ErrorIsNotNegative[] = u"error is greater than or equal to zero";
inline constexpr char16_t UnknownExceptionThrown[] = u"An exception of an unknown class was thrown";

// Class objects over handles.
inline constexpr char16_t NativeObjectIsDisposed[] = u"Native object is disposed";
inline constexpr char16_t HandleIsAlreadyClaimed[] = u"Handle is already claimed";
inline constexpr char16_t DoesNotOwnItsHandle[] = u"The NObject does not own its handle";
// hRequiredType is literal text here, not a placeholder: nothing is substituted for it.
inline constexpr char16_t HandleIsNotAnInstance[] = u"handle is not an instance of hRequiredType";
inline constexpr char16_t HandleIsNotNull[] = u"handle is not NULL";
inline constexpr char16_t HandleIsNull[] = u"handle is NULL";
inline constexpr char16_t NotOwnedByPValue[] =
	u"The native NObject wrapped by this is not owned by native NObject wrapped by pValue";
// Kept apart from NotOwnedByPValue: this text is for a null pValue, that one for a pValue that is
// not the owner.
inline constexpr char16_t HasOwnerAndPValueIsNull[] = u"The native NObject wrapped by this has an owner and pValue is NULL";
inline constexpr char16_t PObjectIsNotOwned[] = u"The specified pObject is not owned by this NObject";
inline constexpr char16_t PObjectAlreadyHasAnOwner[] = u"The specified pObject already has an owner";
// Narrow char, unlike the texts above, so comparing it with a std::u16string does not compile.
inline constexpr char NativeObjectNeedsNew[] = "NNativeObject shall be allocated with new operator";

}

#endif
