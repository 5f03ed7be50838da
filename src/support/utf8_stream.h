#pragma once
// Placeholder until the module lands.
namespace kes {
class TUTF8Stream {
public:
    virtual ~TUTF8Stream() = default;
};
}  // namespace kes
