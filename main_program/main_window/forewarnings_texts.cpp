/*
 * Holds the remarks as one constant table and maps an id to its colour. The dialog walks the
 * groups in table order, which is therefore the order on screen, and asks ForewarningColour for
 * both the caption and the texts.
 */
#include "main_program/main_window/forewarnings_texts.h"

namespace ondara {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and the text pointers. C++ makes that first initialisation safe across threads.
const std::vector<ForewarningGroup>& ForewarningGroups() {
    static const std::vector<ForewarningGroup> groups = {
        {1714,
         " Inter Packet Delay Remark ",
         {
             {1716,
              "The inter packet delay is set in milliseconds. Each delay is waited on the system's clock, "
              "so a single delay can be a little longer than asked when the PC is busy; the following "
              "packets catch up, and the mean throughput over a second stays right."},
             {1721, "With a delay of 0 ms, packets are sent as fast as the network, the sockets and the "
                    "Receiver allow."},
             {1717,
              "A delay drawn from a law, or a throughput limit, changes the delay of every packet: look "
              "at the Throughput statistics rather than at single packets."},
         }},
        {1715,
         " UDP Connection Remarks ",
         {
             {1718,
              "UDP has no flow control: a Sender can send more than the network or the Receiver can take. "
              "Lost datagrams are not counted by the Sender; the Receiver shows them as a lower Rx volume "
              "and as sequence number errors when the RTT header is used."},
             {1724, "All throughputs and volumes are measured on application data: UDP, IP and link headers "
                    "are not counted."},
             {1725, "A UDP Receiver connection keeps listening after its Sender has stopped: its statistics "
                    "and its "
                    "export rows go on until the Receiver is stopped."},
             {1719,
              "Datagrams larger than the path's MTU are fragmented by IP; with IPv4 keep the data size at "
              "1,460 bytes or below (1,440 bytes with IPv6) to send unfragmented packets."},
         }},
        {1736,
         " Echoer Mode Remark ",
         {
             {1737,
              "In the Echoer modes the Receiver sends every packet back to its Sender. RTT and jitter are "
              "measured by the Sender on echoed packets that carry the RTT header. Echoes that come back "
              "after the echo time-out of the General Parameters are not counted, and an Echoer that "
              "cannot keep up counts the packets it did not echo as \"Data Not Echoed\"."},
         }},
    };
    return groups;
}

// The range is tested first, then the two lists of special ids, and what remains is navy. So 1713
// gives kDefaultColour, 1714 gives 0x0000FF, 1721 gives 0x404080 and 1716 gives navy. An id inside
// the range that has no entry in the table, such as 1720, also gives navy.
ColorRef ForewarningColour(int id) {
    if (id < 1714 || id > 1737) {
        return kDefaultColour;
    }
    // These are the group ids of the table; a new group needs its id here for a red caption, and
    // the range above must cover it. The low byte of the colour is red.
    if (id == 1714 || id == 1715 || id == 1736) {
        return 0x0000FF;
    }
    if (id == 1721 || id == 1724 || id == 1725) {
        return 0x404080;
    }
    return kNavyText;
}

} // namespace ondara
