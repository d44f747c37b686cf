#!/usr/bin/env node
// orvane's command tree on the Node.js stack it would otherwise be built on
// (commander, inquirer, chalk, ora, cli-table3 on Node 20). It exists only to be
// timed side by side with the native binary: every group, subcommand and option
// is declared, all five libraries load at start-up as a real tool's modules would,
// and the commands the benchmark runs are implemented the straightforward way.
import { Command } from 'commander';
import inquirer from 'inquirer';
import chalk from 'chalk';
import ora from 'ora';
import Table from 'cli-table3';

// Prompts are never shown in a benchmark, but the tool's modules import them.
export const prompt = inquirer.prompt;

const BASE_URL = (process.env.CLOUDFLARE_API_BASE_URL || 'https://api.cloudflare.com/client/v4').replace(/\/+$/, '');

class CloudflareAPIError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

function authHeaders() {
  const token = (process.env.CLOUDFLARE_API_TOKEN || '').trim();
  if (!token) throw new CloudflareAPIError('No credentials: set CLOUDFLARE_API_TOKEN', 0);
  return { Authorization: `Bearer ${token}` };
}

async function request(method, path, params = {}) {
  const url = new URL(BASE_URL + path);
  for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null) url.searchParams.set(k, String(v));
  const res = await fetch(url, { method, headers: authHeaders() });
  const body = await res.json();
  if (body.success !== true) {
    const message = (body.errors || []).map((e) => e.message || e.code).join(', ');
    throw new CloudflareAPIError(message || `Cloudflare API error (HTTP ${res.status})`, res.status);
  }
  return body;
}

// One page after another, as Node code usually walks a listing.
async function paginate(path, params = {}) {
  let page = params.page || 1;
  const perPage = params.per_page || 25;
  const items = [];
  for (;;) {
    const body = await request('GET', path, { ...params, page, per_page: perPage });
    const result = body.result;
    if (Array.isArray(result)) items.push(...result);
    else if (result && typeof result === 'object') items.push(result);
    const info = body.result_info;
    if (!info) break;
    if (page >= info.total_pages || items.length >= info.total_count) break;
    if (Array.isArray(result) && result.length === 0) break;
    page += 1;
  }
  return items;
}

async function getZoneId(domain) {
  const name = domain.trim().toLowerCase();
  let body = await request('GET', '/zones', { name, status: 'active' });
  if (!body.result?.length) body = await request('GET', '/zones', { name });
  if (!body.result?.length) throw new CloudflareAPIError(`Zone not found for domain: ${name}`, 404);
  return body.result[0].id;
}

function outputFormat(cmd) {
  const o = cmd.optsWithGlobals();
  return o.json ? 'json' : o.format || 'table';
}

function printJson(data) {
  console.log(JSON.stringify(data, null, 2));
}

function printTable(head, rows) {
  // Grey borders only where chalk colours too: the table's own colour library would
  // colour a pipe.
  const border = chalk.level > 0 ? ['grey'] : [];
  const table = new Table({ head: head.map((h) => chalk.cyan.bold(h)), style: { head: [], border } });
  for (const r of rows) table.push(r);
  console.log(table.toString());
}

function handleError(err) {
  console.error(chalk.red(`✖ ${err.message}`));
  process.exitCode = 1;
}

async function zonesList(options, cmd) {
  const spinner = ora({ text: 'Fetching zones...', stream: process.stderr }).start();
  try {
    const zones = await paginate('/zones', options.status ? { status: options.status } : {});
    spinner.stop();
    if (!zones.length) return console.log('No zones found.');
    if (outputFormat(cmd) === 'json') return printJson(zones);
    printTable(
      ['Name', 'Status', 'Plan', 'Name Servers'],
      zones.map((z) => [z.name, z.status, z.plan?.name || '', (z.name_servers || []).join(', ')]),
    );
  } catch (err) {
    spinner.fail('Failed to fetch zones.');
    handleError(err);
  }
}

async function dnsList(domain, options, cmd) {
  const spinner = ora({ text: `Fetching DNS records for ${domain}...`, stream: process.stderr }).start();
  try {
    const params = {};
    if (options.type) params.type = options.type.toUpperCase();
    if (options.name) params.name = options.name;
    const records = await paginate(`/zones/${await getZoneId(domain)}/dns_records`, params);
    spinner.stop();
    if (!records.length) return console.log(`No DNS records found for ${domain}.`);
    if (outputFormat(cmd) === 'json') return printJson(records);
    printTable(
      ['Type', 'Name', 'Content', 'TTL', 'Proxied', 'ID'],
      records.map((r) => [r.type, r.name, r.content, r.ttl === 1 ? 'Auto' : String(r.ttl), r.proxied ? 'Yes' : 'No', r.id]),
    );
  } catch (err) {
    spinner.fail(`Failed to fetch DNS records for ${domain}.`);
    handleError(err);
  }
}

function notInBaseline() {
  console.error(chalk.yellow('⚠ Not implemented in the benchmark baseline.'));
  process.exitCode = 1;
}

const program = new Command();
program
  .name('orvane')
  .description('Powerful CLI to manage Cloudflare domains, DNS, SSL, cache, firewall, Workers & more')
  .version('1.0.0', '-V, --version', 'output the version number')
  .option('--json', 'Output raw JSON')
  .option('--format <format>', 'Output format (table, json, csv)', 'table')
  .option('--quiet', 'Suppress non-essential output')
  .option('--verbose', 'Enable debug output')
  .option('--token <token>', 'Override API token for this command')
  .option('--confirm', 'Skip confirmation prompts')
  .configureHelp({ showGlobalOptions: true })
  .hook('preAction', (root) => {
    if (root.opts().json) root.setOptionValue('format', 'json');
    if (root.opts().token) process.env.CLOUDFLARE_API_TOKEN = root.opts().token;
  });

// BEGIN TREE (written by tree-from-help.py from orvane's help output)
const config = program.command("config")
  .description("Manage CLI configuration and authentication");
config.command("set")
  .alias("set-token")
  .description("Set Cloudflare API credentials (supports API Token or Global API Key)")
  .argument("[token]", "Cloudflare API token")
  .option("--token <token>", "Cloudflare API token")
  .option("--key <key>", "Cloudflare Global API Key")
  .option("--email <email>", "Cloudflare account email (for Global API Key)")
  .option("--account-id <id>", "Cloudflare Account ID (for Workers AI, Tunnels, R2, D1, KV)")
  .option("--domain <domain>", "Default Cloudflare domain / zone")
  .action(notInBaseline);
config.command("show")
  .description("Show current CLI configuration")
  .action(notInBaseline);
config.command("reset")
  .description("Reset and clear CLI configuration")
  .action(notInBaseline);

const zones = program.command("zones")
  .description("Manage Cloudflare zones (domains)");
zones.command("list")
  .description("List all zones (domains) in your Cloudflare account")
  .option("--status <status>", "Filter zones by status (e.g. active, pending)")
  .action(zonesList);
zones.command("show")
  .description("Show detailed information for a specific zone")
  .argument("<domain>", "Domain name (e.g. example.com)")
  .action(notInBaseline);
zones.command("add")
  .description("Add a new domain to Cloudflare")
  .argument("<domain>", "Domain name to add (e.g. example.com)")
  .option("--account-id <id>", "Cloudflare Account ID (optional if only one account exists)")
  .option("--jump-start", "Automatically attempt to fetch existing DNS records")
  .action(notInBaseline);
zones.command("delete")
  .description("Delete a zone from Cloudflare")
  .argument("<domain>", "Domain name to delete")
  .action(notInBaseline);
zones.command("status")
  .description("Check activation status and trigger activation re-check")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
zones.command("settings")
  .description("List all settings for a zone")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
zones.command("setting")
  .description("Get or update a specific zone setting")
  .argument("<domain>", "Domain name")
  .argument("<key>", "Setting ID (e.g. ssl, security_level, development_mode)")
  .argument("[value]", "New value for the setting (leave empty to get current value)")
  .action(notInBaseline);

const dns = program.command("dns")
  .description("Manage DNS records for your domains");
dns.command("list")
  .description("List DNS records for a domain")
  .argument("<domain>", "Domain name")
  .option("--type <type>", "Filter records by DNS type (e.g. A, CNAME, TXT)")
  .option("--name <name>", "Filter records by name / hostname")
  .action(dnsList);
dns.command("show")
  .description("Show details for a specific DNS record")
  .argument("<domain>", "Domain name")
  .argument("<record-id>", "DNS record ID")
  .action(notInBaseline);
dns.command("add")
  .description("Add a new DNS record")
  .argument("<domain>", "Domain name")
  .option("--type <type>", "Record type (A, AAAA, CNAME, TXT, MX, etc.)")
  .option("--name <name>", "Host or subdomain name")
  .option("--content <content>", "Record content / IP / target")
  .option("--ttl <ttl>", "Time to live in seconds (1 for auto)", "1")
  .option("--proxied", "Enable Cloudflare proxy")
  .option("--priority <priority>", "Priority for MX / SRV records")
  .action(notInBaseline);
dns.command("update")
  .description("Update an existing DNS record")
  .argument("<domain>", "Domain name")
  .argument("<record-id>", "DNS record ID")
  .option("--type <type>", "New record type")
  .option("--name <name>", "New hostname")
  .option("--content <content>", "New target / content")
  .option("--ttl <ttl>", "New TTL (1 for auto)")
  .option("--proxied", "Enable proxy")
  .option("--no-proxied", "Disable proxy")
  .option("--priority <priority>", "New priority for MX/SRV")
  .action(notInBaseline);
dns.command("delete")
  .description("Delete a DNS record")
  .argument("<domain>", "Domain name")
  .argument("<record-id>", "DNS record ID")
  .action(notInBaseline);
dns.command("export")
  .description("Export DNS records as a BIND format zone file")
  .argument("<domain>", "Domain name")
  .option("--output <file>", "Output file path (default prints to stdout)")
  .action(notInBaseline);
dns.command("import")
  .description("Import DNS records from a BIND format file")
  .argument("<domain>", "Domain name")
  .argument("<file>", "Path to BIND zone file")
  .option("--proxied", "Proxy imported records where applicable")
  .action(notInBaseline);
dns.command("scan")
  .description("Trigger Cloudflare automatic DNS scan for common records")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);

const ssl = program.command("ssl")
  .description("Manage SSL/TLS encryption settings and certificates");
ssl.command("show")
  .description("Show current SSL encryption mode for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
ssl.command("set")
  .description("Set SSL encryption mode (off, flexible, full, strict)")
  .argument("<domain>", "Domain name")
  .argument("<mode>", "SSL mode (off, flexible, full, strict)")
  .action(notInBaseline);
ssl.command("certs")
  .description("List custom SSL/TLS certificates configured for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
ssl.command("universal")
  .description("Show Universal SSL status for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
ssl.command("verify")
  .description("Show SSL certificate verification status and validation records")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);

const cache = program.command("cache")
  .description("Manage Cloudflare cache and purge operations");
cache.command("purge")
  .description("Purge cached content for a domain")
  .argument("<domain>", "Domain name")
  .option("--files <urls...>", "Specific file URLs to purge from cache")
  .option("--tags <tags...>", "Cache-Tags to purge (Enterprise only)")
  .option("--hosts <hosts...>", "Hostnames to purge (Enterprise only)")
  .action(notInBaseline);
cache.command("settings")
  .description("Show caching level and browser cache TTL settings for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);

const firewall = program.command("firewall")
  .description("Manage WAF custom rules, IP access rules, and rate limiting");
firewall.command("rules")
  .description("List WAF custom rules for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
firewall.command("add-rule")
  .description("Add a custom WAF rule to a domain")
  .argument("<domain>", "Domain name")
  .option("--expression <expression>", "Rule expression (e.g. '(http.request.uri.path contains \"/admin\")')")
  .option("--action <action>", "Action to take (block, challenge, js_challenge, managed_challenge, log, skip)")
  .option("--description <description>", "Description for the rule")
  .action(notInBaseline);
firewall.command("delete-rule")
  .description("Delete a custom WAF rule")
  .argument("<domain>", "Domain name")
  .argument("<rule-id>", "WAF rule ID")
  .option("--ruleset-id <id>", "Optional ruleset ID")
  .action(notInBaseline);
firewall.command("access-rules")
  .description("List IP access rules for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
firewall.command("block")
  .description("Block an IP address for a domain")
  .argument("<domain>", "Domain name")
  .argument("<ip>", "IPv4 or IPv6 address to block")
  .option("--notes <notes>", "Note/reason for blocking", "Blocked via CLI")
  .action(notInBaseline);
firewall.command("allow")
  .description("Allow (whitelist) an IP address for a domain")
  .argument("<domain>", "Domain name")
  .argument("<ip>", "IPv4 or IPv6 address to allow")
  .option("--notes <notes>", "Note/reason for allowing", "Allowed via CLI")
  .action(notInBaseline);
firewall.command("challenge")
  .description("Challenge an IP address with Managed Challenge")
  .argument("<domain>", "Domain name")
  .argument("<ip>", "IPv4 or IPv6 address to challenge")
  .option("--notes <notes>", "Note/reason", "Challenged via CLI")
  .action(notInBaseline);
firewall.command("unblock")
  .description("Delete an IP access rule")
  .argument("<domain>", "Domain name")
  .argument("<rule-id>", "Access rule ID")
  .action(notInBaseline);
firewall.command("ratelimit")
  .description("List rate limit rules for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);

const pagerules = program.command("pagerules")
  .description("Manage Cloudflare Page Rules");
pagerules.command("list")
  .description("List Page Rules for a domain")
  .argument("<domain>", "Domain name")
  .option("--status <status>", "Filter by status (active, disabled, all)", "all")
  .action(notInBaseline);
pagerules.command("add")
  .description("Create a new Page Rule")
  .argument("<domain>", "Domain name")
  .option("--url <url>", "URL pattern matching rule (e.g. \"*example.com/api/*\")")
  .option("--action-type <type>", "Action type (e.g. forwarding_url, always_use_https, browser_cache_ttl)")
  .option("--action-value <val>", "Value for the action (e.g. redirect URL, TTL seconds)")
  .option("--status <status>", "Rule status (active or disabled)", "active")
  .option("--priority <priority>", "Rule priority/order (number)")
  .action(notInBaseline);
pagerules.command("update")
  .description("Update an existing Page Rule")
  .argument("<domain>", "Domain name")
  .argument("<rule-id>", "Page Rule ID")
  .option("--url <url>", "New URL pattern")
  .option("--action-type <type>", "New action type")
  .option("--action-value <val>", "New action value")
  .option("--status <status>", "New status (active or disabled)")
  .option("--priority <priority>", "New priority number")
  .action(notInBaseline);
pagerules.command("delete")
  .description("Delete a Page Rule")
  .argument("<domain>", "Domain name")
  .argument("<rule-id>", "Page Rule ID")
  .action(notInBaseline);

const account = program.command("account")
  .description("Manage Cloudflare account and member access");
account.command("info")
  .description("Show Cloudflare account details")
  .option("--account-id <id>", "Cloudflare Account ID (defaults to first account)")
  .action(notInBaseline);
account.command("members")
  .description("List members in a Cloudflare account")
  .option("--account-id <id>", "Cloudflare Account ID (defaults to first account)")
  .action(notInBaseline);

const shield = program.command("shield")
  .description("Manage DDoS mitigation, Under Attack mode, and security sensitivity levels");
shield.command("status")
  .description("Show current security level and Under Attack status")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
shield.command("on")
  .description("Instantly activate \"Under Attack\" mode (JS Challenge for all visitors)")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);
shield.command("off")
  .description("Deactivate \"Under Attack\" mode and revert to normal security level")
  .argument("<domain>", "Domain name")
  .option("--level <level>", "Target security level to revert to (default: medium)", "medium")
  .action(notInBaseline);
shield.command("level")
  .description("Set security level (off, essentially_off, low, medium, high, under_attack)")
  .argument("<domain>", "Domain name")
  .argument("<level>", "Security level")
  .action(notInBaseline);

const block = program.command("block")
  .description("Instantly block or challenge malicious IPs, CIDR ranges, or countries");
block.command("ip")
  .description("Block or challenge an IP address or CIDR range on a domain")
  .argument("<domain>", "Domain name")
  .argument("<ip>", "IPv4/IPv6 address or CIDR range (e.g. 192.0.2.0/24)")
  .option("-m, --mode <mode>", "Action to take (block, challenge, js_challenge, managed_challenge, whitelist)", "block")
  .option("-n, --notes <notes>", "Reason for blocking", "Blocked via orvane CLI")
  .action(notInBaseline);
block.command("country")
  .description("Block or challenge an entire country (ISO 3166-1 alpha-2 code e.g. CN, RU, US)")
  .argument("<domain>", "Domain name")
  .argument("<code>", "Two-letter country code (e.g. CN, RU, US)")
  .option("-m, --mode <mode>", "Action to take (block, challenge, js_challenge, managed_challenge, whitelist)", "block")
  .option("-n, --notes <notes>", "Reason for country block", "Country block via orvane CLI")
  .action(notInBaseline);
block.command("list")
  .description("List all active IP and Country access rules for a domain")
  .argument("<domain>", "Domain name")
  .action(notInBaseline);

program.command("unblock")
  .description("Unblock an IP address, country, or rule ID from a domain")
  .argument("<domain>", "Domain name")
  .argument("<target>", "IP address, CIDR range, country code or access rule ID")
  .action(notInBaseline);

const profile = program.command("profile")
  .description("Manage multiple Cloudflare accounts and API token profiles");
profile.command("list")
  .description("List all configured profiles")
  .action(notInBaseline);
profile.command("current")
  .description("Show the currently active profile")
  .action(notInBaseline);
profile.command("switch")
  .alias("use")
  .description("Switch the active profile")
  .argument("<name>", "Profile name")
  .action(notInBaseline);
profile.command("add")
  .description("Add or update a profile")
  .argument("<name>", "Profile name")
  .option("-t, --token <token>", "Cloudflare API Token")
  .option("-k, --key <key>", "Cloudflare Global API Key")
  .option("-e, --email <email>", "Cloudflare Account Email")
  .option("-a, --account-id <id>", "Default Cloudflare Account ID")
  .action(notInBaseline);
profile.command("delete")
  .description("Delete a profile")
  .argument("<name>", "Profile name")
  .action(notInBaseline);

program.command("completion")
  .description("Generate shell autocompletion script (bash, zsh, fish)")
  .argument("[shell]", "Shell type (bash, zsh, fish)")
  .action(notInBaseline);

const cert = program.command("cert")
  .description("Manage free 15-year Cloudflare Origin CA SSL certificates for origin servers");
cert.command("list")
  .description("List active Origin CA certificates")
  .argument("[domain]", "Domain name")
  .action(notInBaseline);
cert.command("create")
  .description("Generate an instant 15-year Origin SSL certificate and private key")
  .argument("<domain>", "Domain name")
  .option("-y, --years <number>", "Validity period in years (default: 15)", "15")
  .option("-o, --output-dir <path>", "Directory to save .pem and .key files", ".")
  .action(notInBaseline);
cert.command("revoke")
  .description("Revoke an Origin CA certificate")
  .argument("<certificate-id>", "Certificate ID")
  .action(notInBaseline);

program.command("traffic")
  .description("Live HTTP traffic tracking for a domain (shortcut for \"orvane analytics live\")")
  .argument("<domain>", "Domain name")
  .option("-f, --follow", "Stream live incoming requests in real-time")
  .option("-l, --limit <number>", "Number of recent requests to display (default: 50)", "50")
  .option("--since <time>", "Lookback window (e.g. 5m, 15m, 1h, 24h, default: 24h)", "24h")
  .option("--until <time>", "End time in ISO format or relative")
  .option("--ip <client-ip>", "Filter by client IP address")
  .option("--host <hostname>", "Filter by requested host or subdomain")
  .option("--origin-ip <ip>", "Filter by origin DNS server IP")
  .option("--status <code>", "Filter by HTTP status code (e.g. 200, 404, 500)")
  .option("--errors", "Filter and display only error responses")
  .option("--path <path>", "Filter by URL path")
  .option("--interval <seconds>", "Polling interval in seconds for --follow mode (default: 3)", "3")
  .option("--log", "Force log line format instead of table format")
  .action(notInBaseline);
// END TREE

program.parseAsync(process.argv);
