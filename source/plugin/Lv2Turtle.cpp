/*
 * Builds the Turtle texts that describe the plug-in to a host: a manifest, one text for each form
 * with its ports, and one for the window. The texts refer to one another by URI, and forms(),
 * monoUri() and uiUri() are where those URIs come from, so they stay the same throughout. Ports
 * are numbered by their place in the list handed in, so plugin() needs the table made with that
 * form's channel count.
 */
#include "Lv2Turtle.h"

namespace lv2turtle
{
namespace
{
// Prefixes hold only within one document, so each text starts with this block, and a prefix used
// below must be declared here.
const char* prefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

/** A Turtle string literal. */
juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first; done second, that step would also double the ones put before
    // the quotes.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** A Turtle number: a decimal, never in exponent form. */
juce::String number (float value)
{
    auto text = juce::String (static_cast<double> (value), 6);

    // Zeros go only after a decimal point, or 440 would shrink to 44. So 0.500000 becomes 0.5, and
    // 440.000000 loses its zeros and then its point.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A tiny negative value rounds to -0.000000 and is trimmed to -0, which is written as plain 0.
    return text == "-0" ? juce::String ("0") : text;
}

const char* portClass (lv2ports::Kind kind)
{
    switch (kind)
    {
        case lv2ports::Kind::audioIn:    return "lv2:InputPort , lv2:AudioPort";
        case lv2ports::Kind::audioOut:   return "lv2:OutputPort , lv2:AudioPort";
        case lv2ports::Kind::controlIn:  return "lv2:InputPort , lv2:ControlPort";
        case lv2ports::Kind::controlOut: return "lv2:OutputPort , lv2:ControlPort";
    }

    return "";
}

juce::String port (const lv2ports::Port& p, int index)
{
    using lv2ports::Kind;
    using lv2ports::Role;

    // Each entry is one statement about the port; the semicolons between them are added when they
    // are joined at the end.
    juce::StringArray lines;
    lines.add ("a " + juce::String (portClass (p.kind)));
    lines.add ("lv2:index " + juce::String (index));
    lines.add ("lv2:symbol " + quoted (p.symbol));
    lines.add ("lv2:name " + quoted (p.name));

    if (p.kind == Kind::controlIn || p.kind == Kind::controlOut)
    {
        lines.add ("lv2:default " + number (p.defaultValue));
        lines.add ("lv2:minimum " + number (p.minimum));
        lines.add ("lv2:maximum " + number (p.maximum));
    }

    // The unit is the bare name from the port table, so "hz" becomes units:hz.
    if (p.unit.isNotEmpty())
        lines.add ("units:unit units:" + p.unit);

    // Gathered first, because the flags and the role both add to what becomes a single
    // portProperty statement.
    juce::StringArray properties;

    if (p.toggled)
        properties.add ("lv2:toggled");
    if (p.integer)
        properties.add ("lv2:integer");
    if (p.enumeration)
        properties.add ("lv2:enumeration");

    switch (p.role)
    {
        case Role::latency:
            lines.add ("lv2:designation lv2:latency");
            // The latency is marked by designation and by property, so a host that looks for
            // either finds it. An optional connection means the host may leave the port without
            // data, which the plug-in has to allow for.
            properties.addArray ({ "lv2:reportsLatency", "lv2:connectionOptional", "pprop:notOnGUI" });
            break;
        case Role::enabled:
            lines.add ("lv2:designation lv2:enabled");
            properties.addArray ({ "lv2:connectionOptional", "pprop:notOnGUI" });
            break;
        case Role::freeWheeling:
            lines.add ("lv2:designation lv2:freeWheeling");
            properties.addArray ({ "lv2:connectionOptional", "pprop:notOnGUI" });
            break;
        case Role::readingNote:
        case Role::readingCents:
        case Role::readingFrequency:
        case Role::readingOffset:
        case Role::readingClarity:
        case Role::readingSteady:
        case Role::readingString:
            properties.add ("lv2:connectionOptional");
            break;
        case Role::audio:
        case Role::parameter:
            break;
    }

    // A predicate with nothing after it is not valid Turtle, so an empty list leaves out the whole
    // line.
    if (! properties.isEmpty())
        lines.add ("lv2:portProperty " + properties.joinIntoString (" , "));

    if (! p.scalePoints.empty())
    {
        juce::StringArray points;

        for (const auto& point : p.scalePoints)
            points.add ("[ rdfs:label " + quoted (point.label) + " ; rdf:value " + number (point.value) + " ]");

        lines.add ("lv2:scalePoint " + points.joinIntoString (" ,\n\t\t\t"));
    }

    return "[\n\t\t" + lines.joinIntoString (" ;\n\t\t") + " ;\n\t]";
}
} // namespace

juce::String monoUri (const juce::String& uri)
{
    // Hosts store the URI in their sessions, so a different suffix would make saved mono instances
    // impossible to find.
    return uri + "#mono";
}

std::vector<Form> forms (const Bundle& bundle)
{
    // The last number is the channel count the form's port table must be made with.
    return { { bundle.uri, bundle.name, "tovrin-grell.ttl", 2 },
             { monoUri (bundle.uri), bundle.name + " (Mono)", "tovrin-grell-mono.ttl", 1 } };
}

juce::String uiUri (const Bundle& bundle)
{
    // Both forms name this one window.
    return bundle.uri + ":UI";
}

juce::String manifest (const Bundle& bundle)
{
    juce::String text (prefixes);

    // Both forms name the same binary; the host tells them apart by URI. It reads the manifest
    // first and follows seeAlso for the rest.
    for (const auto& form : forms (bundle))
        text << "<" << form.uri << ">\n"
             << "\ta lv2:Plugin ;\n"
             << "\tlv2:binary <" << bundle.binary << "> ;\n"
             << "\trdfs:seeAlso <" << form.file << "> .\n\n";

    return text
           + "<" + uiUri (bundle) + ">\n"
             "\ta ui:X11UI ;\n"
             "\tlv2:binary <" + bundle.binary + "> ;\n"
             "\trdfs:seeAlso <" + uiFile + "> .\n";
}

juce::String plugin (const Bundle& bundle, const Form& form, const std::vector<lv2ports::Port>& ports)
{
    juce::StringArray portTexts;

    // The place in the list becomes lv2:index, so the order must be the one the plug-in itself
    // uses.
    for (size_t i = 0; i < ports.size(); ++i)
        portTexts.add (port (ports[i], static_cast<int> (i)));

    // urid:map is only optional because the plug-in also runs without it, though then it cannot
    // save its state.
    return juce::String (prefixes)
           + "<" + form.uri + ">\n"
             "\ta lv2:Plugin , lv2:AnalyserPlugin ;\n"
             "\tdoap:name " + quoted (form.name) + " ;\n"
             "\tdoap:maintainer [ a foaf:Organization ; foaf:name " + quoted (bundle.maker) + " ] ;\n"
             "\tlv2:minorVersion " + juce::String (bundle.minorVersion) + " ;\n"
             "\tlv2:microVersion " + juce::String (bundle.microVersion) + " ;\n"
             "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
             "\tlv2:extensionData state:interface ;\n"
             "\tui:ui <" + uiUri (bundle) + "> ;\n"
             "\tlv2:port " + portTexts.joinIntoString (" , ") + " .\n";
}

juce::String ui (const Bundle& bundle, const std::vector<lv2ports::Port>& ports)
{
    // By default a host tells a window about control inputs only, so the reading ports, being
    // outputs, have to be asked for. They are named by symbol, which is the same in both forms
    // although the indices differ, so one table serves both: seven readings make fourteen entries.
    juce::StringArray notifications;

    for (const auto& form : forms (bundle))
        for (const auto& p : ports)
            if (lv2ports::isReading (p))
                notifications.add ("[ ui:plugin <" + form.uri + "> ; lv2:symbol " + quoted (p.symbol) + " ; ui:protocol ui:floatProtocol ]");

    // The idle interface is required because the player's changes leave the window only in
    // Lv2Ui::idle(). Instance access is optional, as the window can work from the ports alone.
    auto text = juce::String (prefixes)
                + "<" + uiUri (bundle) + ">\n"
                  "\ta ui:X11UI ;\n"
                  "\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n"
                  "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , <http://lv2plug.in/ns/ext/instance-access> ;\n"
                  "\tlv2:extensionData ui:idleInterface";

    // The text so far has no closing point, so this statement can still be added; the point comes
    // last.
    if (! notifications.isEmpty())
        text << " ;\n\tui:portNotification " << notifications.joinIntoString (" ,\n\t\t");

    return text + " .\n";
}
} // namespace lv2turtle
