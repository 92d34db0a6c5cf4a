/*
 * Holds the texts the program shows in one constant table and turns them into the strings callers
 * use. A caller passes a numeric id to LoadString, which walks the table and hands back a pointer
 * to the fixed text. When that text has printf conversions, the pointer goes on to FormatText with
 * the values to insert, and the result is a std::string of its own. Nothing checks that text and
 * arguments agree, so a change to a conversion in the table has to be matched wherever that id is
 * formatted. No state changes at run time, so calls need no lock and no set-up.
 */
#include "main_program/resources/strings.h"

#include <cstdarg>
#include <cstdio>

namespace ondara {
namespace {

// One row of the table: a key and the literal it stands for. Both members are plain constants,
// which lets kStrings be constexpr: it needs no constructor run at start-up, so a lookup made
// while other static objects are still being built already finds it filled.
struct StringEntry {
    // Key compared by LoadString. The values need not be sorted or contiguous: in the traffic
    // engine group 61286 is followed by 106. Id 0 is an ordinary key too and does not mark the end
    // of the table, so a row placed after it would still be found. The number is the only link
    // between a caller and its text: renumbering a row means changing each caller that uses it.
    int id;
    // Points to a string literal, so no row owns memory. Some texts are printf formats, and their
    // conversions fix the number, order and type of the arguments: 131 takes a string, then an int
    // ("'%s' (err %d)"), 106 takes two strings, and 125 takes its port as a string, not as a
    // number. Rewording such a text must keep the conversions in the same order. A percent sign
    // meant to be shown in a formatted text has to be written twice.
    const char* text;
};

// Texts exactly as the program shows them, typos included. Keep each area's ids together.
constexpr StringEntry kStrings[] = {
    // -- start-up and settings --
    {146, "Only one instance of Ondara V2 can run.\nPlease close the other instance."},
    {147, "Cannot start protection mechanism against multiple instances."},
    {157, "A scenario is running. Are you sure you want to close Ondara V2?"},
    {161, "Ondara V2 can't find the 'Aut_ODV2.exe' file to launch the Automation Tool.\nThe registry may not contain "
          "the up-to-date path to the 'Aut_ODV2.exe' file.\n\nLaunch 'Aut_ODV2.exe' to upgrade the registry. The setup "
          "has installed this file in the Ondara V2 directory."},
    {196, "At least one connection is running. Are you sure you want to close Ondara V2?"},
    {206, "Destination Parameters: IP Address or Host Name"},
    {207, "Destination Parameters: Port"},
    {208, "Destination Parameters: Protocol"},
    {209, "Listening To: Protocol"},
    {210, "Listening To: Port"},
    {211, "Coming From: Remote IP Address or Host Name"},
    {248, "File Downloading and Automation Tool are unavailable with the Multiple-Instance working mode. You must "
          "disable the Multiple-Instance working mode to enable these functionalities. Please, refer to the User "
          "Guide for more information about this working mode."},
    // -- context files --
    {153, "You should stop all incoming and outgoing connections before resetting the current context."},
    {154, "File downloading is in progress. Please retry later."},
    {155, "Invalid context file size."},
    {156, "The file [%s] is not a Ondara V2 context. The file is unknown."},
    {158, "You should stop all incoming and outgoing connections before openning a context."},
    {159, "Can't create the context file."},
    {160, "Would you like to save the parameters changes?"},
    {163, "Ondara V2 can't read the file [%s]. Returned error: [%s]"},
    // -- connection readiness and interfaces --
    {162, "The current packet size is 1,460 Bytes.\nIt's the maximum non fragmented packet size for "
          "IPv4.\nTo continue to send non fragmented packets with IPv6, the maximum size should be 1,440 "
          "Bytes.\nWould you like Ondara V2 changes the packet size to 1,440 Bytes ?"},
    {213, "Click to select the network interface and IP Version to use with the connection #%.2d\n"
          "__________________________________________________________________\n"},
    {61271, "Please, select an interface to use an IPv6 unicast connection."},
    {61273, "You must use the UDP protocol with a multicast address."},
    {61274, "You must use the UDP protocol with a broadcast address."},
    {61282, "You can't use SCTP on both Sender and Receiver Parts at the same time."},
    {61283, "You can't use SCTP with the Automatic Mode."},
    {61284, "You can't use ICMP with the Automatic Mode."},
    // -- traffic parameters --
    {165, "The file '%s' does not exist."},
    {166, "The file '%s' is empty. Select another file."},
    {167, "The mean throughput should be bigger than 7 KB/s."},
    {168, "Packets number is incorrect. You should enter digits only. Please, correct or cancel."},
    {169, "Inter packet delay is incorrect. You should enter digits only. Please, correct or cancel."},
    {198, "The mean throughput shall be at least equal to 1 Pkt/s."},
    // -- traffic engine --
    {170, "Ondara V2 can't provide resource to wait for incoming data"},
    {251, "The system can't provide resource to handle incoming TCP connection"},
    {183, "Problem: creation failed."},
    {184, "Connection has been disabled."},
    {185, "Problem: the port number is invalid."},
    {186, "Problem: the requested port is already used."},
    {187, "Problem: this port is already used by File Downloading."},
    {188, "Problem: Source IP Address or Host Name is missing."},
    {189, "Problem: invalid Source IP Address or Host Name."},
    {190, "Problem: the filename is missing."},
    {249, "Problem: disconnection due to TCP inactivity (cf registry)."},
    {61272, "Problem: the use of a Broadcast Address is forbidden."},
    {61275, "Problem: Error with the SCTP Library"},
    {61276, "Problem: Error with SCTP Parameters"},
    {61277, "Problem: Error with SCTP Setting"},
    {61278, "Problem: Error with SCTP Register Instance"},
    {61279, "Problem: This receiving mode is not allowed with SCTP"},
    {61280, "Problem: SCTP is not available with IPv6"},
    {61281, "Problem: SCTP is already used by the Sender Part"},
    {61285, "Problem: this port needs ElevateOndaraV2 or file capabilities."},
    {61286, "Problem: the rights helper has ended: start Ondara V2 again."},
    {106, "Connection aborted: Ondara V2 can't create the Received Data file \"%s%s\"."},
    {107, "Connection aborted: Ondara V2 can't open the file to send \"%s%s\"."},
    {108, "Connection failed: Ondara V2 can't create this TCP socket."},
    {109, "Connection failed: Ondara V2 can't create this UDP socket."},
    {111, "Connection pending: Ondara V2 is waiting for the Remote response."},
    {112, "Connection reset: the Remote has reset this connection."},
    {113, "Connection failed: no response from the Remote. Please check your parameters."},
    {175, "The system can't provide resource to generate the connection."},
    {250, "Connection failed: Ondara V2 can't create this Ping socket."},
    {61287, "Connection failed: a source port below 1024 needs ElevateOndaraV2 or file capabilities."},
    {61288, "Connection failed: the rights helper for ports below 1024 has ended: start Ondara V2 again."},
    {61289, "It needs ElevateOndaraV2 or file capabilities."},
    {61290, "The rights helper has ended: start Ondara V2 again."},
    // -- statistics and export --
    {114, "This connection has been disabled."},
    {181, "Ondara V2 can't open the export statistics file '%s'. Export of Statistics has been aborted."},
    {182, "The export stats file %s has reached the maximum size defined."},
    {191, "Ondara V2 Vareveze - Export Receiver Statistics (Application Level)"},
    {192, "Ondara V2 Vareveze - Export Sender Statistics (Application Level)"},
    {194, "Clear on stop"},
    {214, "Export is enabled"},
    {215, "Export is running"},
    {216, "Export is stopped"},
    {217, "Export is disabled"},
    {61291,
     "Ondara V2 can't write the export statistics file '%s' (%s). Statistics are lost until the file can "
     "be written again."},
    {61292, "Export is failing"},
    {218, "One unit is %s (Total time represented on the graphic: %s)"},
    {224, "Enable the export of Sender statistics"},
    {225, "Enable the export of Receiver statistics"},
    {227, "When the export of statistics is enabled, Ondara V2 writes the selected statistics of selected "
          "connections in the file. The writing operation happens as soon as the connection is established. New "
          "statistics values are written at Refesh Time rate until the connection is finished."},
    {228, "When the export of statistics is enabled, Ondara V2 writes the selected statistics of selected "
          "connections in the file. The writing operation happens as soon as the connection is established. New "
          "statistics values are written at Refesh Time rate until the connection is finished. For UDP "
          "connections, statistics are written until the Receiver is stopped."},
    {229, "Up to 7 columns can be selected in the \"Sender Traffic + Statistics\" tab."},
    {230, "Up to 5 columns can be selected in the \"Receiver Traffic + Statistics\" tab."},
    {231, "You can't specify the same filename as in the \"Export Sender Statistics\"."},
    {232, "You can't specify the same filename as in the \"Export Receiver Statistics\"."},
    {233, "\"Tx Throughput\" is the mean throughput of data sent. The calculation of this value is based on "
          "the sampling period defined by the throughput sampling period in the Configuration/General "
          "Parameters menu."},
    {234,
     "\"Tx Pkts Throughput\" is the mean number of packets that Ondara V2 is sending per second. This value "
     "is only available with UDP connections. The calculation of this value is based on the sampling period "
     "defined by the throughput sampling period in the Configuration/General Parameters menu."},
    {235, "\"Tx Volume\" is the number of bytes that Ondara V2 has sent since the connection is started."},
    {236, "\"Tx Packets\" is the number of packets that Ondara V2 has sent since the connection is started."},
    {237, "\"Rx Throughput\" is the mean throughput of data received. The calculation of this value is based "
          "on the sampling period defined by the throughput sampling period in the Configuration/General "
          "Parameters menu."},
    {238,
     "\"Rx Pkts Throughput\" is the mean number of packets that Ondara V2 is receiving per second. This "
     "value is only available with UDP connections. The calculation of this value is based on the sampling "
     "period defined by the throughput sampling period in the Configuration/General Parameters menu."},
    {239,
     "\"Rx Volume\" is the number of bytes that Ondara V2 has received since the connection is started."},
    {240,
     "\"Remaining Volume\" is the number of bytes that Ondara V2 has still not sent yet. This information is "
     "only available for two Traffic Generator types (Mathematical Law and File to Send)."},
    {241, "\"Volume to send\" is the number of bytes that Ondara V2 should send. This information is only "
          "available for two Traffic Generator types (Mathematical Law and File to Send)."},
    {242,
     "\"RTT\" is the Round TripTime of a packet which was sent by Ondara V2. This value is calculated if the "
     "RTT Option is selected on the Sender Traffic Generator and if the Receiver works in Echoer mode."},
    {243, "\"Jitter\" is the mean variation of delays on packets received. This value is only available when "
          "RTT option is selected (on the remote Sender: see Traffic Generator Parameters). This value "
          "corresponds to the one way variation mean only."},
    {244, "\"Seq. Num. Errors\" (Sequence Number Errors) is the sum of the Out Of Sequence packets number "
          "(OOS) and the number of lost packets. This value is only available if the RTT Option is selected "
          "(on local Sender: see Traffic Generator Parameters) and if the working mode of the remote "
          "Receiver is Generator or Echoer."},
    {245, "\"Data Not Echoed\" is the number of bytes that the Receiver couldn't echo. This value is only "
          "available if the Receiver works in Echoer mode."},
    {246,
     "\"Rx Packets\" is the number of packets that Ondara V2 has received since the connection is started."},
    {247, "\"Jitter\" is the mean variation of delays on packets received. This value is only available when "
          "RTT option is selected (on the local Sender: see Traffic Generator Parameters). This value "
          "corresponds to either the one way variation mean (remote Receiver: Generator mode) or the "
          "two-ways variation mean (remote Receiver: Echoer mode)."},
    // -- remote control and file transfer --
    {126, "There is a active receiving operation. Wait the end of this operation before changing any parameter."},
    {127, "A background receiver process can not be interrupted. Please quit and restart Ondara V2."},
    {128, "Invalid source port number. The port number must be included between 1 to 65,535."},
    {129, "File transfer aborted: the connection has been closed."},
    {130, "File transfer aborted: connection error."},
    {131, "Can't create Destination file '%s' (err %d)."},
    {132, "File transfer aborted: remote unreachable."},
    {133, "File transfer aborted: resource error."},
    {134, "File transfer aborted: internal error."},
    {135, "File transfer aborted: remote connection closed."},
    {136, "File transfer aborted: inactivity timeout"},
    {137, "Can't send the file."},
    {139, "File transfer aborted: protocol error."},
    {140, "File transfer aborted."},
    {141, "File transfer aborted: Remote file unknown."},
    {142, "File transfer aborted: error when writing the destination file.\n Check if the disk is not full or not."},
    {143, "The file transfer operation has been done successfully."},
    {144, "The port number defined for the \"File Downloading\" function is already used. Please, click on \"File Downloading\" in the menu to change this port number in order to enable this option."},
    {145, "File transfer receiver failed. To enable it, restart the application."},
    {151, "File downloading is in progress. The application can't be closed."},
    {152, "A background receiver process can not be interrupted. Please quit and restart Ondara V2."},
    {124, "The dialog with Automation Tool is impossible. Automation Tool for Ondara V2 will not work properly."},
    {125, "The dialog with Automation Tool is impossible. Automation Tool for Ondara V2 will not work properly.\nPlease "
          "check if the TCP/IP port %s is available (used by RPC Stack)."},
    // -- connection pages --
    {195, "Parameters"},
    {199, "File not defined"},
    {200, "File defined: %s"},
    {201, "Traffic Generator Parameters"},
    {206, "Destination Parameters: IP Address or Host Name"},
    {207, "Destination Parameters: Port"},
    {208, "Destination Parameters: Protocol"},
    {209, "Listening To: Protocol"},
    {210, "Listening To: Port"},
    {211, "Coming From: Remote IP Address or Host Name"},
    {221, "Click to copy the IP address from connection #01 to all connections"},
    {222, "Click to change the port number easily"},
    {223, "Click to select the same protocol for all connections"},
    // -- settings dialogs, Getting Started and help --
    {11, "Ondara V2's help isn't available. The help parameters are missing: the page index of the help file "
         "can't be read in the starting directory of Ondara V2. Please contact the technical support "
         "(support@corvane.example)."},
    {12, "Ondara V2's help isn't available. The help key is missing. Please contact the technical support "
         "(support@corvane.example)."},
    {13, "Ondara V2's help isn't available. The help file was not found in the starting directory of Ondara V2."},
    {14, "Ondara V2's help isn't available. The help file doesn't match its page index. Please install Ondara V2 "
         "again to get the right help file."},
    {15, "Ondara V2's help isn't available. The page index of the help file has no valid page for [%s]. Please "
         "contact the technical support (support@corvane.example)."},
    {16, "Ondara V2's help isn't available. The help viewer can't open the help file: the file may be damaged. "
         "Please install Ondara V2 again to get the right help file."},
    {17, "Ondara V2's help isn't available. The help viewer of Ondara V2 was not found. Please install Ondara V2 "
         "again."},
    {18, "Ondara V2's help isn't available (%s). Please contact the technical support (support@corvane.example)."},
    {115, "The refresh delay should be included between 1 and 60 seconds."},
    {116, "The sampling delay should be included between 1 and 60 seconds."},
    {117, "The TCP timeout should be included between 1 and 9,999 ms."},
    {118, "The UDP timeout should be included between 1 and 9,999 ms."},
    {120, "TCP Window Size should be included between 1,024 and 1,073,741,823 bytes."},
    {122, "SO_RCVBUF should be included between 1,024 and 65,535."},
    {123, "SO_SNDBUF should be included between 1,024 and 65,535."},
    {176, "Do you want to remove all entries of the AutoComplete lists?"},
    {204, "You should reboot your computer to apply these new parameter's values."},
    {220, "TCP Receive Window Size (1,024 to 1,073,741,823 bytes)"},
    {226, "You should restart the Receiver part of Ondara V2 to take the new sizes into account."},
    {252, "Now, your PC #2 is ready to receive traffic. Please, go to PC #1 to set up and start the Ondara V2 "
          "Sender."},
    {256, "Ondara V2 Vareveze - Automation Tool for Ondara V2 Vareveze, what for?"},
    // -- main window --
    {0, ""},
};

} // namespace

// Finds a text by id with a plain scan from the top of the table. The result is never null,
// whether the id is known or not, so it can go straight to FormatText or into a string. The caller
// must not free it or write to it. Conversions are still in place in what is returned: 200 comes
// back as "File defined: %s" until FormatText fills it in.
const char* LoadString(int id) {
    // The scan goes row by row because the rows are grouped by area, not by number; a binary
    // search would miss ids unless the table were sorted first. The bounds come from the array
    // itself, so a new row needs no count to be updated. An unknown id costs one pass over the
    // whole table.
    for (const StringEntry& e : kStrings) {
        // The first row with the id wins. Ids 206 to 211 stand both in the start-up group and in
        // the connection pages group, and LoadString(206) stops at the start-up row. A changed
        // wording must therefore go into the earlier row to be seen, and into the later one as
        // well to keep the two alike.
        if (e.id == id) {
            // The literal lives as long as the program, so callers may keep this pointer without
            // copying the text.
            return e.text;
        }
    }
    // Reached when no row has the id. Returning a literal here instead of a null pointer keeps the
    // promise that the result can be read at once; a mistyped id gives no other sign.
    return "";
}

// Builds a string of exactly the needed length in two passes: the first only measures, the second
// writes. There is thus no fixed buffer that a long path could overflow or be cut by. The variable
// arguments have no type check: a std::string must be passed through c_str(), and an int must meet
// a %d. As an example, the format "#%.2d" with 3 gives "#03", since the precision pads the number
// to two digits.
std::string FormatText(const char* format, ...) {
    va_list args;
    // va_start must name the last parameter before the dots. That parameter has to stay a plain
    // pointer: with a reference type here the behaviour would be undefined.
    va_start(args, format);
    va_list copy;
    // A va_list is used up by the call that reads it, so each pass needs its own. The copy must be
    // taken before the first vsnprintf, while args still stands at the first argument.
    va_copy(copy, args);
    // With a null buffer and size 0 nothing is written; the call returns the length the full text
    // would have, in bytes and without the terminating zero. A negative value means the formatting
    // failed.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // Zero and negative lengths both leave the result as it was constructed, so a caller can't
    // tell a failed format from one that produces no characters. The test also keeps a negative n
    // from turning into a huge size in the casts below.
    if (n > 0) {
        // One byte more than the text, because vsnprintf counts its terminating zero within the
        // size it is given. With room for n bytes only, the last character would be dropped.
        out.resize(static_cast<std::size_t>(n) + 1);
        // Reads args, still untouched by the measuring pass. The size passed is that of the
        // buffer, so the write can't run past its end.
        std::vsnprintf(out.data(), out.size(), format, args);
        // Cuts the terminating zero off again, or it would count as part of the string. With "File
        // defined: %s" and "a.txt", n is 19: the string grows to 20, is filled, and ends at 19.
        out.resize(static_cast<std::size_t>(n));
    }
    // Placed after the branch so that args is ended whether or not the second pass ran. An early
    // return added above would have to do the same.
    va_end(args);
    return out;
}

} // namespace ondara
