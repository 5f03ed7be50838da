#pragma once
// Placeholder until the module lands.
namespace kes {
class TLogFiler {
public:
    virtual ~TLogFiler() = default;
};
}  // namespace kes
