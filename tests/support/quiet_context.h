#pragma once

// Contexts in which only what a test sets up runs.

#include "common/text_field.h"
#include "main_program/core/context_image.h"
#include "main_program/core/default_context.h"
#include "tests/support/test_net.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ondara::test {

// Exports of a part to `file`: every connection, the Tx and Rx throughputs, up to 10 MB.
inline void ExportAll(ExportParameters& e, std::uint8_t part, const std::string& file) {
    e.part = part;
    e.defined = 1;
    e.enabled = 1;
    e.anyConnection = 1;
    e.anyStatistic = 1;
    for (int n = 0; n < kCnxCount; ++n) {
        e.connections[n] = 1;
    }
    e.statistics[0] = 1; // Tx throughput
    e.statistics[4] = 1; // Rx throughput
    e.maxSizeMB = 10;
    CopyText(e.fileName, file);
}

// Every receiver row in Disable mode (a new context's rows would all listen on the default port).
inline void DisableReceiverRows(ContextImage& image) {
    for (CnxParameters& r : image.ReceiverCnx) {
        r.receiverMode = kReceiverDisable;
    }
}

// A UDP row on loopback: a receiver row listens on any address at port, a sender row sends to
// 127.0.0.1:port.
inline void LoopbackUdpRow(CnxParameters& row, bool receiver, int port) {
    CopyText(row.address, receiver ? "ANY_ADDRESS" : "127.0.0.1");
    CopyText(row.interfaceText, "Undefined");
    row.ipVersion = kIpVersion4;
    row.protocol = kProtocolUdp;
    row.port = port;
}

// The packets generator as a sender row's source: `size`-byte datagrams every `delayMs`, until
// stopped.
inline void PacketsGenerator(CnxParameters& row, int size, int delayMs) {
    row.generator.generatorType = 1;
    row.generator.packetCount = 0;
    row.generator.sizeMode = 0;
    row.generator.sizeFixed = size;
    row.generator.delayMode = 0;
    row.generator.delayFixed = delayMs;
}

// The first receiver row absorbs the UDP datagrams the first sender row sends it on loopback at
// `port`: 200 bytes every 10 ms, traffic that goes on without loading the machine.
inline void LoopbackUdpTraffic(ContextImage& image, int port) {
    LoopbackUdpRow(image.ReceiverCnx[0], true, port);
    image.ReceiverCnx[0].receiverMode = kReceiverAbsorber;
    LoopbackUdpRow(image.SenderCnx[0], false, port);
    PacketsGenerator(image.SenderCnx[0], 200, 10);
}

// The defaults with every receiver row off, refresh and averaging periods 1 s, and a free port for
// file serving.
inline std::unique_ptr<ContextImage> QuietContext() {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->refreshPeriod = 1;
    image->samplingPeriod = 1;
    image->fileTransferPort = FreePort();
    DisableReceiverRows(*image);
    return image;
}

} // namespace ondara::test
