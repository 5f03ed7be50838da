#pragma once
// Placeholder until the module lands.
namespace kes {
class TIncFiler {
public:
    virtual ~TIncFiler() = default;
};
}  // namespace kes
