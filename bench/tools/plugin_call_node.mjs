// One whole plug-in call in node, the reference host: import jco's transpiled
// component (which compiles and instantiates its core modules) and call `resolve`
// once. Prints the milliseconds that took, measured inside the process.
//   node plugin_call_node.mjs <transpiled source.js>
import { pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

// The host's log interface of the transpiled component reports here.
globalThis.__pluginLog = () => {};

const start = performance.now();
const { provider } = await import(pathToFileURL(process.argv[2]).href);
provider.resolve("Sigur Rós");
console.log((performance.now() - start).toFixed(3));
