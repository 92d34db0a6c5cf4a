#pragma once

// Server stub: unmarshals each procedure's [in] values, calls the servant and marshals its
// [out] values and result.

#include "automation_interface/automation_servant.h"
#include "platform/rpc/rpc_interface.h"

namespace ondara {

class AutomationSkeleton final : public platform::rpc::RpcInterface {
public:
    explicit AutomationSkeleton(AutomationServant& servant) : m_servant(servant) {}

    platform::rpc::SyntaxId Syntax() const override;
    std::uint16_t OperationCount() const override;
    std::uint32_t Dispatch(std::uint16_t opnum, platform::rpc::NdrReader& in, platform::rpc::NdrWriter& out,
                           const platform::rpc::RpcCallContext& call) override;

private:
    AutomationServant& m_servant;
};

} // namespace ondara
