// Placeholder translation unit so the core library has an object file until
// its first module lands.
namespace { [[maybe_unused]] int coreBuildAnchor = 0; }
