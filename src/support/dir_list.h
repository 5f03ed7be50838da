#pragma once
// Placeholder until the module lands.
namespace kes {
class TDirString {
public:
    virtual ~TDirString() = default;
};
}  // namespace kes
